/*
 * Checks the desktop folder helpers: the program's own path, a per-user private temp folder named
 * glimmerdrift-<uid> under the test's temp base, and an open that will not follow a symbolic link.
 * The temp folder is accepted only as a real directory with mode 0700. Anything else gives an
 * empty string.
 */
#include "Folders.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gd::desktop;

namespace {

TEST(Folders, ProgramFolderHoldsTheProgram)
{
    EXPECT_TRUE(ProgramFilePath().startsWith(ProgramFolder() + '/'));
    EXPECT_FALSE(ProgramFolder().endsWith('/'));
}

TEST(Folders, PrivateTempFolderIsOursAndClosed)
{
    ScopedTestHome home;
    const QString folder = PrivateTempFolder();
    // Unlike ProgramFolder, this path ends in a slash.
    EXPECT_EQ(folder, home.TempBase() + "/glimmerdrift-" + QString::number(::getuid()) + '/');
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PrivateTempFolder(), folder); // an existing good folder is reused
}

TEST(Folders, PrivateTempFolderRefusesLinksAndOpenFolders)
{
    ScopedTestHome home;
    const QString path = home.TempBase() + "/glimmerdrift-" + QString::number(::getuid());
    QDir().mkpath(home.Root() + "/elsewhere");
    // A symbolic link at the folder's name is refused with an empty string, even though its target
    // is a directory.
    ASSERT_TRUE(QFile::link(home.Root() + "/elsewhere", path));
    EXPECT_EQ(PrivateTempFolder(), QString());
    QFile::remove(path);

    // mkdir's mode is reduced by the process umask, so chmod sets 0777 in full afterwards; a
    // folder that others may write is refused as well.
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0777), 0);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    EXPECT_EQ(PrivateTempFolder(), QString());
}

TEST(Folders, OpenNoFollowRefusesASymbolicLink)
{
    ScopedTestHome home;
    const QString target = home.Root() + "/target";
    const QString link = home.Root() + "/link";
    // The link's target does not exist, so following it with O_CREAT would create it; the last
    // check shows that nothing was created.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(OpenNoFollow(link, O_WRONLY | O_CREAT), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
