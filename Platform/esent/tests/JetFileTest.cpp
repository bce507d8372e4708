// The database file between processes: the attach lock, commits cut short by a killed process,
// and damaged files.
#include <gtest/gtest.h>

#include <random>

#include "JetTestSupport.h"
#include "WriterRecords.h"

using jettest::Store;
using jettest::TempDir;
using Records = std::vector<std::pair<std::string, std::string>>;

namespace {

class Child {
 public:
  explicit Child(const std::string &arguments) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string exe = self;
    exe = exe.substr(0, exe.rfind('\\')) + "\\esent_test_child.exe";
    std::string command = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  ~Child() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
    CloseHandle(process_);
  }
  bool started() const { return process_ != nullptr; }
  HANDLE handle() const { return process_; }
  void Kill() {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 30000);
  }
  // The exit code, or -1 when it did not end in time.
  long Wait(DWORD ms = 30000) {
    if (WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return long(code);
  }

 private:
  HANDLE process_ = nullptr;
};

class Event {
 public:
  Event() : name_(jettest::UniqueName("Local\\corvjet-event")) {
    handle_ = CreateEventA(nullptr, TRUE, FALSE, name_.c_str());
  }
  ~Event() { CloseHandle(handle_); }
  const std::string &name() const { return name_; }
  HANDLE handle() const { return handle_; }

 private:
  std::string name_;
  HANDLE handle_;
};

// Waits for an event, failing early when the child ends first.
bool WaitFor(const Event &event, const Child &child) {
  HANDLE both[2] = {event.handle(), child.handle()};
  return WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
}

}  // namespace

TEST(JetFileLock, AnotherProcessCannotAttachWhileTheFileIsAttached) {
  TempDir dir;
  std::string path = dir.File("KelSSO.DAT");
  {
    Store store;
    ASSERT_EQ(JET_errSuccess, store.Create(path));
    ASSERT_EQ(JET_errSuccess, store.Insert("k", "v"));
  }
  Event attached, release;
  Child holder("hold \"" + path + "\" " + attached.name() + " " + release.name());
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(WaitFor(attached, holder)) << "the holder did not attach";
  {
    Store store;
    EXPECT_EQ(JET_errFileAccessDenied, store.Open(path));
  }
  SetEvent(release.handle());
  EXPECT_EQ(0, holder.Wait());
  {
    // Term released it; now this process holds it and the other one is refused.
    Store store;
    ASSERT_EQ(JET_errSuccess, store.Open(path));
    EXPECT_EQ((Records{{"k", "v"}}), store.All());
    Child other("try \"" + path + "\"");
    ASSERT_TRUE(other.started());
    EXPECT_EQ(-JET_errFileAccessDenied, other.Wait());
  }
  Child after("try \"" + path + "\"");
  ASSERT_TRUE(after.started());
  EXPECT_EQ(0, after.Wait());
}

// A writer rewrites every record in one transaction per round and is killed at a random moment,
// round after round. It notes "N C" before committing round N and "N D" once the commit returned.
// Each time the file must open and hold one round's values throughout: round N after "N D";
// round N-1 or N after "N C" (killed inside the commit).
TEST(JetFileDurability, KilledWritersLeaveTheOldOrTheNewCommit) {
  TempDir dir;
  std::string path = dir.File("KelSSO.DAT");
  std::string progressPath = dir.File("progress.txt");
  {
    Store store;
    ASSERT_EQ(JET_errSuccess, store.Create(path));
    ASSERT_EQ(JET_errSuccess, JetBeginTransaction(store.sesid()));
    for (int i = 0; i < writerrecords::kRecords; ++i)
      ASSERT_EQ(JET_errSuccess, store.Put(writerrecords::Key(i), writerrecords::Value(0, i)));
    ASSERT_EQ(JET_errSuccess, JetCommitTransaction(store.sesid(), 0));
  }
  unsigned seed = GetTickCount();
  std::mt19937 random(seed);
  printf("seed %u\n", seed);
  unsigned long last = 0;
  const int rounds = 50;
  int insideCommit = 0, insideCommitNew = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    DeleteFileA(progressPath.c_str());
    Event ready;
    Child writer("writer \"" + path + "\" \"" + progressPath + "\" " + ready.name());
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(WaitFor(ready, writer)) << "writer exit " << writer.Wait(0);
    Sleep(random() % 150);
    ASSERT_EQ(WAIT_TIMEOUT, WaitForSingleObject(writer.handle(), 0))
        << "writer ended by itself with " << writer.Wait(0);
    writer.Kill();

    unsigned long noted = last;
    char state = 'D';
    std::string progress = jettest::ReadFileBytes(progressPath);
    if (progress.size() >= 17) {
      noted = strtoul(progress.c_str(), nullptr, 10);
      state = progress[16];
    }

    Store store;
    ASSERT_EQ(JET_errSuccess, store.Open(path));
    Records all = store.All();
    ASSERT_EQ(size_t(writerrecords::kRecords), all.size());
    unsigned long generation = 0;
    ASSERT_TRUE(writerrecords::Parse(all[0].second, &generation)) << all[0].second;
    for (int i = 0; i < writerrecords::kRecords; ++i) {
      EXPECT_EQ(writerrecords::Key(i), all[size_t(i)].first);
      ASSERT_EQ(writerrecords::Value(generation, i), all[size_t(i)].second) << "record " << i;
    }
    if (state == 'C') {
      EXPECT_TRUE(generation == noted || generation + 1 == noted)
          << "file " << generation << ", killed while committing " << noted;
      ++insideCommit;
      if (generation == noted) ++insideCommitNew;
    } else {
      EXPECT_EQ(noted, generation) << "state " << state;
    }
    last = generation;
  }
  printf("%d rounds, %lu commits; %d kills inside JetCommitTransaction, %d of them after the new "
         "state was in place\n",
         rounds, last, insideCommit, insideCommitNew);
  EXPECT_GE(last, unsigned(rounds / 5));  // the writer did get to commit
}

TEST(JetFileDamage, EveryFlippedBitIsAnErrorNotAMisread) {
  TempDir dir;
  std::string path = dir.File("KelSSO.DAT");
  Records expected;
  {
    Store store;
    ASSERT_EQ(JET_errSuccess, store.Create(path));
    for (const char *key : {"alpha", "Bravo", "charlie", "delta"})
      ASSERT_EQ(JET_errSuccess, store.Insert(key, std::string("value of ") + key));
    ASSERT_EQ(JET_errSuccess, store.Seek("charlie"));
    ASSERT_EQ(JET_errSuccess, JetDelete(store.sesid(), store.tableid()));
    expected = store.All();
    ASSERT_EQ(3u, expected.size());
  }
  std::string original = jettest::ReadFileBytes(path);
  ASSERT_GT(original.size(), 1024u);
  std::string damaged = dir.File("damaged.dat");
  int errors = 0, unchanged = 0;
  for (size_t pos = 0; pos < original.size(); ++pos) {
    for (unsigned char flip : {0x01, 0x80}) {
      std::string copy = original;
      copy[pos] = char(copy[pos] ^ flip);
      ASSERT_TRUE(jettest::WriteFileBytes(damaged, copy));
      Store store;
      JET_ERR err = store.Open(damaged);
      if (err < 0) {
        ASSERT_EQ(JET_errDatabaseCorrupted, err) << "byte " << pos;
        ++errors;
      } else {
        ASSERT_EQ(expected, store.All()) << "byte " << pos << " misread";
        ++unchanged;
      }
    }
  }
  printf("%zu bytes: %d flips refused, %d in unused space read unchanged\n", original.size(),
         errors, unchanged);
  EXPECT_GE(errors, 2 * 1024);  // every bit of the two header sectors counts

  for (size_t length : {size_t(0), size_t(1), size_t(512), size_t(1024), original.size() - 1}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(jettest::WriteFileBytes(damaged, original.substr(0, length)));
    Store store;
    EXPECT_EQ(JET_errDatabaseCorrupted, store.Open(damaged));
  }
}
