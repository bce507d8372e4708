// The database file between processes: the attach lock, commits cut short by a killed process,
// and damaged files.
#include <gtest/gtest.h>

#include <random>

#include "TestProcess.h"
#include "JetTestSupport.h"
#include "WriterRecords.h"

using corvtest::Child;
using Event = corvtest::NamedEvent;
using jettest::Store;
using jettest::TempDir;
using Records = std::vector<std::pair<std::string, std::string>>;

namespace {

}  // namespace

// The file is created and closed here, then a child holds it attached; while it is held this
// process is refused with JET_errFileAccessDenied, and once the child terminates the roles
// reverse.
TEST(JetFileLock, AnotherProcessCannotAttachWhileTheFileIsAttached) {
  TempDir dir;
  std::string path = dir.File("KelSSO.DAT");
  {
    Store store;
    ASSERT_EQ(JET_errSuccess, store.Create(path));
    ASSERT_EQ(JET_errSuccess, store.Insert("k", "v"));
  }
  Event attached, release;
  // The hold child attaches, signals attached, and waits up to 60 seconds for release before
  // terminating.
  Child holder("esent_test_child.exe", "hold \"" + path + "\" " + attached.name() + " " + release.name());
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(holder.WaitFor(attached)) << "the holder did not attach";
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
    Child other("esent_test_child.exe", "try \"" + path + "\"");
    ASSERT_TRUE(other.started());
    // The try child exits with minus the attach result, so a refusal shows up as the negated
    // error.
    EXPECT_EQ(-JET_errFileAccessDenied, other.Wait());
  }
  // Once this process's store has closed, a fresh child attaches and exits 0.
  Child after("esent_test_child.exe", "try \"" + path + "\"");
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
  // The seed is printed so a failing sequence of kill times can be replayed.
  unsigned seed = GetTickCount();
  std::mt19937 random(seed);
  printf("seed %u\n", seed);
  unsigned long last = 0;
  const int rounds = 50;
  int insideCommit = 0, insideCommitNew = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    // The old progress file is removed so a writer killed before its first note leaves none, which
    // keeps noted at the last generation with state 'D'.
    DeleteFileA(progressPath.c_str());
    Event ready;
    Child writer("esent_test_child.exe", "writer \"" + path + "\" \"" + progressPath + "\" " + ready.name());
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(writer.WaitFor(ready)) << "writer exit " << writer.Wait(0);
    // Up to 149 ms of random delay before the kill spreads the kills across reads, writes and
    // commits.
    Sleep(random() % 150);
    // The writer loops forever, so it must still be running here; an exit code instead means it
    // failed on its own.
    ASSERT_EQ(WAIT_TIMEOUT, WaitForSingleObject(writer.handle(), 0))
        << "writer ended by itself with " << writer.Wait(0);
    writer.Kill();

    unsigned long noted = last;
    char state = 'D';
    std::string progress = jettest::ReadFileBytes(progressPath);
    // Each note is 17 bytes written at offset 0, so the file holds only the latest note: 15
    // digits, a space and the state at byte 16.
    if (progress.size() >= 17) {
      noted = strtoul(progress.c_str(), nullptr, 10);
      state = progress[16];
    }

    Store store;
    ASSERT_EQ(JET_errSuccess, store.Open(path));
    Records all = store.All();
    ASSERT_EQ(size_t(writerrecords::kRecords), all.size());
    unsigned long generation = 0;
    // Record 0's value gives the generation every other record must match, so a half-applied round
    // fails in the loop below.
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
  // Ten commits over fifty rounds shows the kills did not all land before the writer's first
  // commit.
  EXPECT_GE(last, unsigned(rounds / 5));  // the writer did get to commit
}

// Flips the lowest and the highest bit of every byte in turn; each damaged copy must either be
// refused as corrupt or read back exactly the expected three records.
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

  // Truncated copies, from empty up to one byte short, must all be refused as corrupt.
  for (size_t length : {size_t(0), size_t(1), size_t(512), size_t(1024), original.size() - 1}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(jettest::WriteFileBytes(damaged, original.substr(0, length)));
    Store store;
    EXPECT_EQ(JET_errDatabaseCorrupted, store.Open(damaged));
  }
}
