// A batch over the whole store (CredentialRecords::Batch on CMSESE's batch): read everything,
// write the changed records, and commit all of it or none of it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CredentialRecords.h"
#include "StoreTestSupport.h"
#include "TestStore.h"

using storetest::Contents;
using storetest::TestStore;

namespace {

const bool kLogsToScratchFile = storetest::LogToScratchFile();

// Three records to start from.
struct BatchStore : TestStore {
    BatchStore() {
        EXPECT_EQ(0, Open());
        for (const wchar_t* key : {L"alpha", L"bravo", L"charlie"})
            EXPECT_EQ(0, Insert(key, (std::wstring(key) + L"-value").c_str()));
    }
    std::string Lookup(const char* key) {
        CStringA value;
        return records.LookupValue(key, &value) == LookupResult::Found ? value.GetString() : "(missing)";
    }
};

const Contents kBefore = {{"alpha", "alpha-value"}, {"bravo", "bravo-value"}, {"charlie", "charlie-value"}};

TEST(Batch, ReadsEveryRecordAndCommitsItsWrites) {
    BatchStore t;
    const DWORD before = t.tick;
    {
        CredentialRecords::Batch batch(t.records);
        ASSERT_TRUE(batch.Started());
        std::vector<std::pair<CStringA, CStringA>> records;
        ASSERT_TRUE(batch.ReadAll(&records));
        ASSERT_EQ(3u, records.size());
        EXPECT_EQ(CStringA("bravo"), records[1].first);
        CStringA value;
        SplitRecordBuffer(records[1].second, kDefaultKeyLength, nullptr, &value);
        EXPECT_EQ(CStringA("bravo-value"), value);
        EXPECT_TRUE(batch.Write("bravo", "changed"));
        EXPECT_TRUE(batch.Write("delta", "added"));
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ((Contents{{"alpha", "alpha-value"}, {"bravo", "changed"}, {"charlie", "charlie-value"}, {"delta", "added"}}),
              t.Stored());
    EXPECT_NE(before, t.tick);
    EXPECT_EQ("changed", t.Lookup("bravo"));
}

TEST(Batch, NotCommittedItChangesNothing) {
    BatchStore t;
    EXPECT_EQ("bravo-value", t.Lookup("bravo"));  // the cache is loaded
    const DWORD before = t.tick;
    {
        CredentialRecords::Batch batch(t.records);
        ASSERT_TRUE(batch.Started());
        EXPECT_TRUE(batch.Write("bravo", "changed"));
        EXPECT_TRUE(batch.Write("delta", "added"));
    }
    EXPECT_EQ(kBefore, t.Stored());
    EXPECT_EQ(before, t.tick);
    EXPECT_EQ("bravo-value", t.Lookup("bravo"));
    EXPECT_EQ("(missing)", t.Lookup("delta"));
}

// A write that fails inside the batch (a record too long for the store) ends the batch: nothing of
// it is written, later writes of it neither, and the commit says so.
TEST(Batch, AFailedWriteUndoesTheWholeBatch) {
    BatchStore t;
    CredentialRecords::Batch batch(t.records);
    ASSERT_TRUE(batch.Started());
    EXPECT_TRUE(batch.Write("bravo", "changed"));
    EXPECT_FALSE(batch.Write("charlie", CStringA(std::string(600, 'x').c_str())));
    EXPECT_FALSE(batch.Write("delta", "added"));
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(kBefore, t.Stored());
    EXPECT_EQ("bravo-value", t.Lookup("bravo"));

    // The store works on as before.
    long status = -7;
    t.records.PrivInsertRecord(CComBSTR(L"delta"), CComBSTR(L"added"), 100, &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("added", t.Lookup("delta"));
}

// Another process waits for the whole batch: it holds the database mutex from start to commit.
TEST(Batch, HoldsTheDatabaseMutexThroughout) {
    BatchStore t;
    CredentialRecords::Batch batch(t.records);
    ASSERT_TRUE(batch.Started());
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, CMSESE::MutexName(t.folder.path()));
    ASSERT_NE(nullptr, mutex);
    struct Waiter {
        HANDLE mutex;
        DWORD result = 0;
        static DWORD WINAPI Run(void* self) {
            auto waiter = static_cast<Waiter*>(self);
            waiter->result = WaitForSingleObject(waiter->mutex, 200);
            if (waiter->result == WAIT_OBJECT_0 || waiter->result == WAIT_ABANDONED) ReleaseMutex(waiter->mutex);
            return 0;
        }
    } waiter{mutex};
    HANDLE thread = CreateThread(nullptr, 0, &Waiter::Run, &waiter, 0, nullptr);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    EXPECT_EQ(WAIT_TIMEOUT, waiter.result);
    EXPECT_TRUE(batch.Commit());
    CloseHandle(mutex);
}

}  // namespace
