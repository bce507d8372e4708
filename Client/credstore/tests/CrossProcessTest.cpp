// Two processes on one store: the change tick in the session mapping and the database mutex.
#include <gtest/gtest.h>

#include <future>

#include "CredentialRecords.h"
#include "StoreTestSupport.h"

using storetest::Child;
using storetest::Event;
using storetest::Quoted;
using storetest::ScratchFolder;
using storetest::SessionMapping;

namespace {

// The helper program run as the other process; its first argument picks the verb, such as hold,
// insert or writer.
const char kChild[] = "credstore_test_child.exe";

// One side of a two-process test, with its own scratch folder, session mapping and store. The
// child process is given this folder, and the mapping's name where it needs it. The members are
// built in declaration order, so the folder exists before the store takes its path, and the store
// exists before the records take its address.
struct Process {
    ScratchFolder folder;
    SessionMapping mapping;
    CMSESE store{folder.path()};
    CredentialRecords records{&store};

    Process() {
        store.LoadEseLibrary();
        // The records get the mapping's change tick before any call, so changes another process
        // marks there can reach this process.
        records.SetStoreChangeTick(mapping.tick());
    }
    std::string Folder() const { return std::string(folder.path().GetString()); }

    long Insert(const wchar_t* key, const wchar_t* value) {
        // Preset so a call that never writes the status is noticed; 100 is passed as the value
        // length.
        long status = 12345;
        records.PrivInsertRecord(CComBSTR(key), CComBSTR(value), 100, &status);
        return status;
    }
    long Lookup(const wchar_t* key, std::wstring* value = nullptr) {
        CComBSTR found;
        long status = 12345;
        records.PrivLookupRecord(CComBSTR(key), &found, &status);
        // found stays null when nothing comes back, so value is set only when a string was
        // returned.
        if (value && found.m_str) *value = found.m_str;
        return status;
    }
};

// Runs a call on a thread of its own; Done tells whether it returned within the time.
template <class Call>
class Background {
public:
    // std::launch::async forces a separate thread, so Done can time out while the call is blocked.
    explicit Background(Call call) : result_(std::async(std::launch::async, std::move(call))) {}
    bool Done(DWORD ms) { return result_.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready; }
    // std::future::get waits for the result and may be called once only.
    long Get() { return result_.get(); }

private:
    std::future<long> result_;
};

template <class Call>
Background<Call> RunInBackground(Call call) {
    return Background<Call>(std::move(call));
}

// The order of steps matters. First "second" misses while this process has the store to itself.
// Then a child holds the database mutex, and a lookup of "first" must still answer within 10 s.
// Finally a child given the mapping's name inserts "second", and the next lookup must find it.
TEST(TwoProcesses, TheSecondProcessSeesAnInsertAfterItsCacheWasServedFromMemory) {
    Process self;
    CStringA path;
    ASSERT_EQ(0, self.records.OpenSSODB('A', &path));
    ASSERT_EQ(0, self.Insert(L"first", L"1"));
    ASSERT_EQ(kRecordNotFoundStatus, self.Lookup(L"second"));

    {
        // While the other process holds the database mutex, lookups still answer: from memory.
        Event held, release;
        Child holder(kChild, "hold " + Quoted(self.Folder()) + " " + held.name() + " " + release.name());
        ASSERT_TRUE(holder.started());
        ASSERT_TRUE(holder.WaitFor(held));
        auto lookup = RunInBackground([&self] { return self.Lookup(L"first"); });
        bool answered = lookup.Done(10000);
        // Released before the assertion, so a failed assertion does not leave the child waiting.
        release.Set();
        ASSERT_TRUE(answered) << "a current cache needs no mutex";
        EXPECT_EQ(0, lookup.Get());
        EXPECT_EQ(0, holder.Wait());
    }

    Child inserter(kChild, "insert " + Quoted(self.Folder()) + " " + self.mapping.name() + " second two");
    ASSERT_TRUE(inserter.started());
    ASSERT_EQ(0, inserter.Wait());
    std::wstring value;
    EXPECT_EQ(0, self.Lookup(L"second", &value));
    EXPECT_EQ(L"two", value);
}

// The insert must still be pending 1.5 s into the hold. After the release it must finish with
// status 0 within 30 s.
TEST(TwoProcesses, AHeldMutexBlocksTheOtherProcessUntilReleased) {
    Process self;
    CStringA path;
    ASSERT_EQ(0, self.records.OpenSSODB('A', &path));

    Event held, release;
    Child holder(kChild, "hold " + Quoted(self.Folder()) + " " + held.name() + " " + release.name());
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(holder.WaitFor(held));
    auto insert = RunInBackground([&self] { return self.Insert(L"k", L"v"); });
    bool finishedWhileHeld = insert.Done(1500);
    release.Set();
    EXPECT_FALSE(finishedWhileHeld) << "the insert went ahead while the other process held the mutex";
    ASSERT_TRUE(insert.Done(30000));
    EXPECT_EQ(0, insert.Get());
    EXPECT_EQ(0, holder.Wait());
    EXPECT_EQ(0, self.Lookup(L"k"));
}

TEST(TwoProcesses, AnAbandonedMutexCountsAsTaken) {
    Process self;
    CStringA path;
    ASSERT_EQ(0, self.records.OpenSSODB('A', &path));
    Event held, release;
    Child holder(kChild, "hold " + Quoted(self.Folder()) + " " + held.name() + " " + release.name());
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(holder.WaitFor(held));
    // Killing the holder abandons its mutex. The following insert must still get the mutex and
    // succeed, not fail or hang.
    holder.Kill();
    EXPECT_EQ(0, self.Insert(L"k", L"v"));
    EXPECT_EQ(0, self.Lookup(L"k"));
}

}  // namespace

namespace {

// BeginBatch on the test thread holds the store, so an insert from a second thread must wait until
// EndBatch. Afterwards the store must not be left locked.
TEST(TwoThreads, AnotherThreadOfTheProcessWaitsForABatch) {
    Process self;
    CStringA path;
    ASSERT_EQ(0, self.records.OpenSSODB('A', &path));
    ASSERT_TRUE(self.store.BeginBatch());
    auto insert = RunInBackground([&self] { return self.Insert(L"k", L"v"); });
    bool finishedInsideTheBatch = insert.Done(1000);
    self.store.EndBatch();
    EXPECT_FALSE(finishedInsideTheBatch) << "the other thread used the store in the middle of the batch";
    ASSERT_TRUE(insert.Done(30000));
    EXPECT_EQ(0, insert.Get());
    EXPECT_FALSE(self.store.IsLocked());
    EXPECT_EQ(0, self.Lookup(L"k"));
}

}  // namespace
