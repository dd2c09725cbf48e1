// Test helper: hive_writer HIVE PREFIX COUNT writes COUNT distinct values PREFIX0..PREFIXn-1
// into HIVE, one update each; COUNT 0 rewrites forever (until killed).

#include "HiveFile.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    gd::desktop::HiveFile hive(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const long count = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; count == 0 || i < count; ++i) {
        const QString name = prefix + QString::number(count == 0 ? i % 50 : i);
        const int err = hive.Update([&](gd::desktop::RegHive& h) {
            h.SetValue(
                "HKEY_CURRENT_USER\\Software\\Test", gd::desktop::RegValue::FromDword(name, static_cast<unsigned>(i)));
            // Some bulk so that a write takes long enough to be interrupted.
            h.SetValue("HKEY_CURRENT_USER\\Software\\Test",
                gd::desktop::RegValue::FromString("bulk", QString(4000, QChar(static_cast<char16_t>('a' + i % 26)))));
        });
        if (err != 0) {
            std::fprintf(stderr, "update failed: %d\n", err);
            return 1;
        }
    }
    return 0;
}
