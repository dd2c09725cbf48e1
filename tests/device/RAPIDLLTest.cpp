// Binding the remote API library at run time: counting, binding order and absent values.

#include "RAPIDLL.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// The folder of the fake libraries each test loads, one per way a library can be complete or
// lacking.
const QString kFolder = QStringLiteral(GD_FAKE_RAPI_FOLDER);

// Every method's answer, for comparing "all present" and "all absent".
struct Answers {
    // One field per answer Ask collects, in the order Ask's braced initializer fills them; the
    // defaulted == compares them all.
    HRESULT init, uninit, getError, invoke;
    DWORD lastError;
    HANDLE createFile;
    BOOL deleteFile, writeFile, closeHandle;
    DWORD attributes;
    BOOL version;
    WORD level;
    BOOL createProcess;
    LONG open, query, close;
    bool operator==(const Answers&) const = default;
};

// Calls every entry point once with dummy arguments; two tests that differ only in which entry
// points are bound get different Answers.
Answers Ask(CRAPIDLL& rapi)
{
    SYSTEM_INFO info {};
    // An unbound CeGetSystemInfo leaves this marker in place, while the fake library overwrites
    // it, so the level shows whether that call was bound.
    info.wProcessorLevel = 0xABCD;
    CEOSVERSIONINFO version {};
    rapi.CeGetSystemInfo(&info);
    return { rapi.CeRapiInit(), rapi.CeRapiUninit(), rapi.CeRapiGetError(),
        rapi.CeRapiInvoke(u"a", u"b", 0, nullptr, nullptr, nullptr, nullptr, 0), rapi.CeGetLastError(),
        rapi.CeCreateFile(u"x", 0, 0, nullptr, 0, 0, nullptr), rapi.CeDeleteFile(u"x"),
        rapi.CeWriteFile(nullptr, nullptr, 0, nullptr, nullptr), rapi.CeCloseHandle(nullptr),
        rapi.CeGetFileAttributes(u"x"), rapi.CeGetVersionEx(&version), info.wProcessorLevel,
        rapi.CeCreateProcess(u"x", u"", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr),
        rapi.CeRegOpenKeyEx(HKEY_CURRENT_USER, u"x", 0, 0, nullptr),
        rapi.CeRegQueryValueEx(nullptr, u"x", nullptr, nullptr, nullptr, nullptr), rapi.CeRegCloseKey(nullptr) };
}

// The answers of unbound entry points: E_FAIL for the three HRESULT calls that fail, zero or null
// otherwise, and the untouched level marker.
const Answers kAbsent { E_FAIL, 0, E_FAIL, E_FAIL, 0, nullptr, 0, 0, 0, 0, 0, 0xABCD, 0, 0, 0, 0 };
// The answers the full fake library's entry points give, one distinct number each, so a mismatch
// names the field.
const Answers kPresent { 11, 12, 13, 14, 15, reinterpret_cast<HANDLE>(std::uintptr_t { 16 }), 17, 18, 19, 20, 21, 22,
    24, 25, 26, 27 };

TEST(RAPIDLL, NoLibraryMeansNoSession)
{
    CRAPIDLL rapi(kFolder + "/libnothere.so");
    EXPECT_FALSE(rapi.Load());
    EXPECT_FALSE(rapi.IsLoaded());
    EXPECT_EQ(rapi.GetRefCount(), 0);
    EXPECT_EQ(Ask(rapi), kAbsent);
}

TEST(RAPIDLL, CompleteLibraryBindsAllSeventeenAndCounts)
{
    CRAPIDLL rapi(kFolder + "/libfake_rapi_full.so");
    ASSERT_TRUE(rapi.Load());
    EXPECT_EQ(rapi.BoundEntryPointCount(), 17);
    EXPECT_EQ(Ask(rapi), kPresent);
    // A second Load only raises the count; the binding stays as it was.
    EXPECT_TRUE(rapi.Load());
    EXPECT_EQ(rapi.GetRefCount(), 2);
    rapi.Unload();
    EXPECT_TRUE(rapi.IsLoaded());
    EXPECT_EQ(Ask(rapi), kPresent) << "one Unload of two keeps the binding";
    rapi.Unload();
    EXPECT_FALSE(rapi.IsLoaded());
    EXPECT_EQ(rapi.BoundEntryPointCount(), 0);
    EXPECT_EQ(Ask(rapi), kAbsent) << "the final Unload resets every entry point";
}

// A missing last name makes Load fail, but the library stays loaded with one reference and sixteen
// entry points bound; only CeRegCloseKey answers as absent.
TEST(RAPIDLL, LibraryLackingTheLastNameLoadsButFails)
{
    CRAPIDLL rapi(kFolder + "/libfake_rapi_no_regclosekey.so");
    EXPECT_FALSE(rapi.Load());
    EXPECT_TRUE(rapi.IsLoaded());
    EXPECT_EQ(rapi.GetRefCount(), 1);
    EXPECT_EQ(rapi.BoundEntryPointCount(), 16);
    Answers expected = kPresent;
    expected.close = 0;
    EXPECT_EQ(Ask(rapi), expected);
}

// Binding goes in order and stops at CeCreateFile, so only the five entry points before it answer
// from the library.
TEST(RAPIDLL, BindingStopsAtTheFirstMissingName)
{
    CRAPIDLL rapi(kFolder + "/libfake_rapi_no_createfile.so");
    EXPECT_FALSE(rapi.Load());
    EXPECT_EQ(rapi.BoundEntryPointCount(), 5);
    Answers expected = kAbsent;
    expected.init = 11;
    expected.uninit = 12;
    expected.getError = 13;
    expected.invoke = 14;
    expected.lastError = 15;
    EXPECT_EQ(Ask(rapi), expected);
}

TEST(RAPIDLL, DefaultNameIsRapiDll)
{
    CRAPIDLL rapi;
    EXPECT_EQ(rapi.GetLibraryName(), QStringLiteral("RAPI.DLL"));
}

} // namespace
