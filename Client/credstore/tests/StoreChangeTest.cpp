// The store-change tick between two store objects of one folder (each stands for a process of
// its own), and the database mutex's name.
#include <gtest/gtest.h>

#include "CredentialRecords.h"
#include "StoreTestSupport.h"

using storetest::ScratchFolder;

namespace {

long Insert(CredentialRecords& records, const wchar_t* key, const wchar_t* value) {
    long status = 12345;
    records.PrivInsertRecord(CComBSTR(key), CComBSTR(value), 100, &status);
    return status;
}

long Lookup(CredentialRecords& records, const wchar_t* key) {
    CComBSTR value;
    long status = 12345;
    records.PrivLookupRecord(CComBSTR(key), &value, &status);
    return status;
}

struct TickCase {
    const char* name;
    // The shared tick before the reader loads its cache: a value as GetTickCount gives it, one
    // ahead of it (another process that published in the same or a later tick), and one just
    // before the counter wraps.
    long long start;  // -1: the tick count now
    long long offset;
};

class StoreChangeTick : public ::testing::TestWithParam<TickCase> {};

TEST_P(StoreChangeTick, AReaderSeesTheOtherWritersInsert) {
    const TickCase& c = GetParam();
    ScratchFolder folder;
    volatile DWORD tick = CMSESE::kUnsetTick;
    CMSESE writerStore(folder.path()), readerStore(folder.path());
    writerStore.LoadEseLibrary();
    readerStore.LoadEseLibrary();
    CredentialRecords writer(&writerStore), reader(&readerStore);
    writer.SetStoreChangeTick(&tick);
    reader.SetStoreChangeTick(&tick);

    CStringA path;
    ASSERT_EQ(0, writer.OpenSSODB('A', &path));
    ASSERT_EQ(0, Insert(writer, L"first", L"1"));
    ASSERT_NE(CMSESE::kUnsetTick, tick) << "a change publishes a tick";

    tick = static_cast<DWORD>(c.start < 0 ? GetTickCount() + c.offset : c.start + c.offset);
    ASSERT_EQ(0, Lookup(reader, L"first"));
    ASSERT_EQ(kRecordNotFoundStatus, Lookup(reader, L"second"));
    DWORD seen = tick;

    ASSERT_EQ(0, Insert(writer, L"second", L"2"));
    EXPECT_NE(seen, tick);
    EXPECT_NE(CMSESE::kUnsetTick, tick);
    EXPECT_EQ(0, Lookup(reader, L"second")) << "the reader reloads when the tick differs from the one it saw";
}

INSTANTIATE_TEST_SUITE_P(Table, StoreChangeTick,
                         ::testing::Values(TickCase{"Now", -1, 0}, TickCase{"AheadOfTheTickCount", -1, 100000},
                                           TickCase{"BeforeTheCounterWraps", 0xFFFFFF00, 0}),
                         [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

TEST(StoreChange, AReaderKeepsItsCacheWhileTheTickStays) {
    ScratchFolder folder;
    volatile DWORD tick = CMSESE::kUnsetTick;
    CMSESE writerStore(folder.path()), readerStore(folder.path());
    writerStore.LoadEseLibrary();
    readerStore.LoadEseLibrary();
    CredentialRecords writer(&writerStore), reader(&readerStore);
    writer.SetStoreChangeTick(&tick);
    reader.SetStoreChangeTick(&tick);
    CStringA path;
    ASSERT_EQ(0, writer.OpenSSODB('A', &path));
    ASSERT_EQ(0, Insert(writer, L"first", L"1"));
    ASSERT_EQ(0, Lookup(reader, L"first"));

    // A change that did not publish (the tick put back) stays unseen: lookups come from memory.
    DWORD seen = tick;
    ASSERT_EQ(0, Insert(writer, L"second", L"2"));
    tick = seen;
    EXPECT_EQ(kRecordNotFoundStatus, Lookup(reader, L"second"));
    tick = CMSESE::kUnsetTick;  // as after a new master database
    EXPECT_EQ(0, Lookup(reader, L"second"));
}

TEST(DatabaseMutex, NameOfAnApplicationDataFolderOf280Characters) {
    CStringA folder = "C:\\";
    while (folder.GetLength() < 279) folder += "abcdefghi\\";
    folder = folder.Left(279) + "\\";
    ASSERT_EQ(280, folder.GetLength());

    CStringA name = CMSESE::MutexName(folder);
    EXPECT_EQ(259, name.GetLength());
    EXPECT_EQ(-1, name.Find('\\'));
    CStringA expected = folder.Left(259);
    expected.Replace('\\', '-');
    EXPECT_STREQ(expected, name);

    // The store takes a mutex of exactly that name.
    CMSESE store(folder);
    ASSERT_TRUE(store.Lock());
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name);
    EXPECT_NE(nullptr, opened);
    if (opened) CloseHandle(opened);
    EXPECT_FALSE(store.Lock()) << "already held: not taken again";
    store.Unlock();
    EXPECT_FALSE(store.IsLocked());
}

TEST(DatabaseMutex, NameOfAShortFolder) {
    EXPECT_STREQ("C:-Users-me-AppData-Roaming-DOV Services-Corvanelink-CORVDBMtxExpC7168F89",
                 CMSESE::MutexName("C:\\Users\\me\\AppData\\Roaming\\DOV Services\\Corvanelink\\"));
}

}  // namespace
