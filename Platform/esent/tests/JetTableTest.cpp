// The engine behaviour the credential store relies on, through the exported Jet functions.
#include <gtest/gtest.h>

#include <cstddef>

#include "JetTestSupport.h"

using jettest::Store;
using jettest::TempDir;
using Records = std::vector<std::pair<std::string, std::string>>;

// The documented layouts of both arches, which the system's ESENT.DLL checks through cbStruct.
constexpr bool kWin64 = sizeof(void *) == 8;
// Checks, through the exported Jet functions, the engine behaviour that the Store helper depends
// on: the struct layouts it passes, the schema it creates, index order and seeks, column
// retrieval, the prepare/set/update rules, nested transactions, and attach failures. Each JetTable
// test starts from a new database in its own TempDir, made by Store::Create in SetUp. Reopen
// terminates the instance and attaches again, so later checks see only what reached the file. The
// JetInstance and JetAttach tests build their own instances or Stores instead. Records are
// compared as (name, blob) pairs in index order, as Store::All returns them.
static_assert(sizeof(JET_COLUMNDEF) == 28, "JET_COLUMNDEF");
static_assert(sizeof(JET_COLUMNCREATE) == (kWin64 ? 56 : 40), "JET_COLUMNCREATE");
static_assert(sizeof(JET_INDEXCREATE) == (kWin64 ? 80 : 48), "JET_INDEXCREATE");
// The offset check pins the last field as well as the total size: 72 plus its four bytes is 76,
// padded to 80 on 64-bit, and 44 plus four is exactly 48 on 32-bit.
static_assert(offsetof(JET_INDEXCREATE, cbKeyMost) == (kWin64 ? 72 : 44), "JET_INDEXCREATE without cbKeyMost");
static_assert(sizeof(JET_TABLECREATE) == (kWin64 ? 80 : 48), "JET_TABLECREATE");
static_assert(sizeof(JET_SETCOLUMN) == (kWin64 ? 40 : 28), "JET_SETCOLUMN");
static_assert(sizeof(JET_RETINFO) == 16, "JET_RETINFO");
static_assert(sizeof(JET_INSTANCE) == sizeof(void *) && sizeof(JET_SESID) == sizeof(void *) &&
                  sizeof(JET_TABLEID) == sizeof(void *),
              "handles are pointer-sized");

// Each test gets a fresh folder and a freshly created store, so no test sees another's records.
class JetTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file sits inside dir_, whose destructor removes it after store_ has let go of it.
    path_ = dir_.File("KelSSO.DAT");
    ASSERT_EQ(JET_errSuccess, store_.Create(path_));
  }
  // Term and attach again: what the file holds.
  void Reopen() {
    // Close ends the table, session and instance, so anything not committed is not carried into
    // the reopened store.
    store_.Close();
    ASSERT_EQ(JET_errSuccess, store_.Open(path_));
  }
  JET_SESID sesid() const { return store_.sesid(); }
  JET_TABLEID tableid() const { return store_.tableid(); }

  // Declaration order matters: members are destroyed in reverse, so store_ closes the database
  // before dir_ deletes the folder and its files.
  TempDir dir_;
  std::string path_;
  Store store_;
};

TEST_F(JetTable, CreatesTheSchemaAndReopensIt) {
  // created is the JET_TABLECREATE copied after JetCreateTableColumnIndex succeeded, holding what
  // the engine wrote back.
  const JET_TABLECREATE &created = store_.created;
  EXPECT_EQ(4u, created.cCreated);
  EXPECT_EQ(JET_errSuccess, created.rgcolumncreate[0].err);
  EXPECT_EQ(JET_errSuccess, created.rgindexcreate[0].err);
  EXPECT_NE(created.rgcolumncreate[0].columnid, created.rgcolumncreate[1].columnid);
  // After reopening, the ids come from JetGetColumnInfo by name, so equality shows the ids are
  // stored with the schema.
  Reopen();
  EXPECT_EQ(created.rgcolumncreate[0].columnid, store_.nameColumn());
  EXPECT_EQ(created.rgcolumncreate[1].columnid, store_.blobColumn());
  JET_COLUMNDEF def = {};
  ASSERT_EQ(JET_errSuccess, JetGetColumnInfo(sesid(), store_.dbid(), "SSODB", "XMLBlob", &def,
                                             sizeof def, JET_ColInfo));
  // The engine writes cbStruct back with the size passed in.
  EXPECT_EQ(sizeof(JET_COLUMNDEF), def.cbStruct);
  EXPECT_EQ(JET_coltypLongText, def.coltyp);
  // cbMax is in bytes: 1024 bytes hold 512 UTF-16 characters.
  EXPECT_EQ(1024u, def.cbMax);
  EXPECT_EQ(1200, def.cp);
  EXPECT_EQ(JET_errColumnNotFound, JetGetColumnInfo(sesid(), store_.dbid(), "SSODB", "Nope", &def,
                                                    sizeof def, JET_ColInfo));
  JET_TABLEID other = 0;
  // A missing table and a missing index report different errors.
  EXPECT_EQ(JET_errObjectNotFound,
            JetOpenTable(sesid(), store_.dbid(), "Missing", nullptr, 0, 0, &other));
  EXPECT_EQ(JET_errIndexNotFound, JetSetCurrentIndex(sesid(), tableid(), "NoSuchIndex"));
}

TEST_F(JetTable, EmptyTableHasNoCurrentRecord) {
  ASSERT_EQ(JET_errSuccess, JetSetCurrentIndex(sesid(), tableid(), Store::kIndex));
  // On an empty table every move, including the one that needs no current position, reports no
  // current record.
  EXPECT_EQ(JET_errNoCurrentRecord, JetMove(sesid(), tableid(), JET_MoveFirst, 0));
  EXPECT_EQ(JET_errNoCurrentRecord, JetMove(sesid(), tableid(), JET_MoveNext, 0));
  EXPECT_EQ(JET_errNoCurrentRecord, JetMove(sesid(), tableid(), JET_MoveLast, 0));
  unsigned long size = 0;
  EXPECT_EQ(JET_errNoCurrentRecord, JetRetrieveColumn(sesid(), tableid(), store_.nameColumn(),
                                                      nullptr, 0, &size, 0, nullptr));
  // Store::Seek turns a missing key into JET_errRecordNotFound, not JET_errNoCurrentRecord.
  EXPECT_EQ(JET_errRecordNotFound, store_.Seek("anything"));
  EXPECT_EQ(JET_errNoCurrentRecord, JetDelete(sesid(), tableid()));
}

TEST_F(JetTable, WalksTheIndexCaseInsensitivelyInOrder) {
  // The keys go in out of order and mixed in case, so the result order can only come from the
  // index.
  for (const char *key : {"cherry", "Banana", "apple", "Delta", "banana2", "APPLE pie"})
    ASSERT_EQ(JET_errSuccess, store_.Insert(key, std::string("v-") + key));
  // Case is ignored when comparing, so "apple" sorts before "APPLE pie" as a prefix, and "Banana"
  // before "banana2".
  Records expected = {{"apple", "v-apple"},   {"APPLE pie", "v-APPLE pie"},
                      {"Banana", "v-Banana"}, {"banana2", "v-banana2"},
                      {"cherry", "v-cherry"}, {"Delta", "v-Delta"}};
  EXPECT_EQ(expected, store_.All());
  // At the end: -1603, and it stays there; back from the end reaches the last record.
  EXPECT_EQ(JET_errNoCurrentRecord, JetMove(sesid(), tableid(), JET_MoveNext, 0));
  EXPECT_EQ(JET_errSuccess, JetMove(sesid(), tableid(), JET_MovePrevious, 0));
  EXPECT_EQ("Delta", store_.Name().value_or(""));
  ASSERT_EQ(JET_errSuccess, JetMove(sesid(), tableid(), JET_MoveFirst, 0));
  // Moving back from the first record fails, but the cursor can still move forward to the first
  // record again.
  EXPECT_EQ(JET_errNoCurrentRecord, JetMove(sesid(), tableid(), JET_MovePrevious, 0));
  EXPECT_EQ(JET_errSuccess, JetMove(sesid(), tableid(), JET_MoveNext, 0));
  EXPECT_EQ("apple", store_.Name().value_or(""));
  Reopen();
  // The order read back after reopening matches, so it is the stored index order.
  EXPECT_EQ(expected, store_.All());
}

TEST_F(JetTable, RetrievesWithSizeProbeTruncationAndNull) {
  ASSERT_EQ(JET_errSuccess, store_.Insert("site", "value-text"));
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  // Put has no transaction of its own, so it is wrapped here; passing nullopt stores the record
  // with a null blob.
  ASSERT_EQ(JET_errSuccess, store_.Put("nullblob", std::nullopt));
  ASSERT_EQ(JET_errSuccess, JetCommitTransaction(sesid(), 0));

  ASSERT_EQ(JET_errSuccess, store_.Seek("site"));
  // The odd starting size shows the engine overwrites it on every result.
  unsigned long size = 12345;
  EXPECT_EQ(JET_wrnBufferTruncated, JetRetrieveColumn(sesid(), tableid(), store_.blobColumn(),
                                                      nullptr, 0, &size, 0, nullptr));
  // "value-text" is 10 characters, stored as 20 bytes of UTF-16.
  EXPECT_EQ(20u, size);
  char part[6] = {};
  // A 4-byte buffer gets the first two characters and still reports the full 20 bytes.
  EXPECT_EQ(JET_wrnBufferTruncated, JetRetrieveColumn(sesid(), tableid(), store_.blobColumn(),
                                                      part, 4, &size, 0, nullptr));
  EXPECT_EQ(20u, size);
  EXPECT_EQ(0, memcmp(part, "v\0a\0", 4));
  // Nothing is written past the 4 bytes asked for.
  EXPECT_EQ(0, part[4]);
  char whole[40] = {};
  EXPECT_EQ(JET_errSuccess, JetRetrieveColumn(sesid(), tableid(), store_.blobColumn(), whole,
                                              sizeof whole, &size, 0, nullptr));
  EXPECT_EQ(20u, size);
  EXPECT_EQ("value-text", jettest::FromUtf16(std::string(whole, size)));

  ASSERT_EQ(JET_errSuccess, store_.Seek("nullblob"));
  size = 12345;
  // A null column returns a warning, not an error, and sets the size to 0.
  EXPECT_EQ(JET_wrnColumnNull, JetRetrieveColumn(sesid(), tableid(), store_.blobColumn(), whole,
                                                 sizeof whole, &size, 0, nullptr));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(JET_errColumnNotFound,
            JetRetrieveColumn(sesid(), tableid(), 9999, whole, sizeof whole, &size, 0, nullptr));
}

TEST_F(JetTable, SeeksOnTheKeyWithoutItsTerminatorAndWithoutCase) {
  for (const char *key : {"abc", "abcd", "www.carrier.com", "Zeta"})
    ASSERT_EQ(JET_errSuccess, store_.Insert(key, std::string("v-") + key));
  struct Case {
    const char *key;
    const char *found;  // null: -1601
  } cases[] = {
      {"abc", "abc"},   {"ABC", "abc"},     {"aBcD", "abcd"}, {"WWW.Carrier.COM", "www.carrier.com"},
      {"ab", nullptr},  {"abcde", nullptr}, {"zeta", "Zeta"}, {"", nullptr},
      {"abc ", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    JET_ERR err = store_.Seek(c.key);
    if (!c.found) {
      EXPECT_EQ(JET_errRecordNotFound, err);
      continue;
    }
    ASSERT_EQ(JET_errSuccess, err);
    EXPECT_EQ(c.found, store_.Name().value_or("<none>"));
  }
  // The same key made without the terminating zero finds the same record.
  std::string bare = jettest::Utf16("ABCD");
  // Store::Seek appends two zero bytes to the key; this key has none and still reaches the same
  // record.
  ASSERT_EQ(JET_errSuccess, JetMakeKey(sesid(), tableid(), bare.data(), ULONG(bare.size()),
                                       JET_bitNewKey));
  ASSERT_EQ(JET_errSuccess, JetSeek(sesid(), tableid(), JET_bitSeekEQ));
  EXPECT_EQ("abcd", store_.Name().value_or(""));
  // Range seeks position by the same order.
  EXPECT_EQ(JET_wrnSeekNotEqual, store_.Seek("b", JET_bitSeekGE));
  EXPECT_EQ("www.carrier.com", store_.Name().value_or(""));
  EXPECT_EQ(JET_wrnSeekNotEqual, store_.Seek("b", JET_bitSeekLE));
  EXPECT_EQ("abcd", store_.Name().value_or(""));
  // Nothing sorts after "zzz", so a GT seek finds no record.
  EXPECT_EQ(JET_errRecordNotFound, store_.Seek("zzz", JET_bitSeekGT));
  JET_TABLEID fresh = 0;
  ASSERT_EQ(JET_errSuccess,
            JetOpenTable(sesid(), store_.dbid(), Store::kTable, nullptr, 0, 0, &fresh));
  // A newly opened cursor has no key made, so seeking on it fails before any comparison.
  EXPECT_EQ(JET_errKeyNotMade, JetSeek(sesid(), fresh, JET_bitSeekEQ));
  EXPECT_EQ(JET_errSuccess, JetCloseTable(sesid(), fresh));
}

TEST_F(JetTable, UniqueIndexRefusesAKeyThatDiffersOnlyInCase) {
  ASSERT_EQ(JET_errSuccess, store_.Insert("Site.One", "first"));
  for (const char *again : {"Site.One", "SITE.ONE", "site.one"}) {
    SCOPED_TRACE(again);
    // All three spellings are the same key to the case-blind unique index, even the exact repeat.
    EXPECT_EQ(JET_errKeyDuplicate, store_.Insert(again, "second"));
  }
  Reopen();
  // The refused inserts rolled back and left nothing in the file.
  EXPECT_EQ((Records{{"Site.One", "first"}}), store_.All());
}

TEST_F(JetTable, NameLongerThanItsMaximumIsRefused) {
  // The name column's 512-byte maximum fits 256 UTF-16 characters exactly; 257 characters need 514
  // bytes.
  EXPECT_EQ(JET_errSuccess, store_.Insert(std::string(256, 'k'), "fits"));
  EXPECT_EQ(JET_errColumnTooBig, store_.Insert(std::string(257, 'x'), "too long"));
  // 513 characters of blob are 1026 bytes, over the blob column's 1024.
  EXPECT_EQ(JET_errColumnTooBig, store_.Insert("key", std::string(513, 'v')));
  // Only the 256-character record got through; the refused inserts were rolled back by Insert.
  EXPECT_EQ(1u, store_.All().size());
}

TEST_F(JetTable, CommitIsDurableRollbackIsNot) {
  ASSERT_EQ(JET_errSuccess, store_.Insert("kept", "1"));

  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  ASSERT_EQ(JET_errSuccess, store_.Put("dropped", "2"));
  ASSERT_EQ(JET_errSuccess, store_.Seek("kept"));
  ASSERT_EQ(JET_errSuccess, JetDelete(sesid(), tableid()));
  // Inside the transaction the session sees its own changes: the new record and not the deleted
  // one.
  EXPECT_EQ((Records{{"dropped", "2"}}), store_.All());
  ASSERT_EQ(JET_errSuccess, JetRollback(sesid(), 0));
  EXPECT_EQ((Records{{"kept", "1"}}), store_.All());

  // An inner level rolled back leaves the outer level's change, which the commit keeps.
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  ASSERT_EQ(JET_errSuccess, store_.Put("outer", "3"));
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  ASSERT_EQ(JET_errSuccess, store_.Put("inner", "4"));
  ASSERT_EQ(JET_errSuccess, JetRollback(sesid(), 0));
  ASSERT_EQ(JET_errSuccess, JetCommitTransaction(sesid(), 0));
  // After the outer commit no level is open, so commit and rollback both report that.
  EXPECT_EQ(JET_errNotInTransaction, JetCommitTransaction(sesid(), 0));
  EXPECT_EQ(JET_errNotInTransaction, JetRollback(sesid(), 0));
  // With no transaction open, this flag on a commit is still accepted.
  EXPECT_EQ(JET_errSuccess, JetCommitTransaction(sesid(), JET_bitWaitLastLevel0Commit));

  // Left open at term: rolled back.
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  // The transaction is never committed; Reopen terminates the instance while it is still open.
  ASSERT_EQ(JET_errSuccess, store_.Put("open at term", "5"));
  Reopen();
  EXPECT_EQ((Records{{"kept", "1"}, {"outer", "3"}}), store_.All());
}

// A batch: what inner levels commit belongs to the outer transaction until that commits, so the
// outer rollback undoes all of it, in memory and in the file.
TEST_F(JetTable, AnOuterRollbackUndoesInnerCommits) {
  for (const char *key : {"a", "b"}) ASSERT_EQ(JET_errSuccess, store_.Insert(key, key));
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  // Insert begins and commits its own transaction, which here is nested inside the one begun
  // above.
  ASSERT_EQ(JET_errSuccess, store_.Insert("c", "c"));  // an inner level, committed
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  ASSERT_EQ(JET_errSuccess, store_.Seek("a"));
  ASSERT_EQ(JET_errSuccess, JetDelete(sesid(), tableid()));
  // Deleting then inserting the same key is how a value is replaced without preparing a replace.
  ASSERT_EQ(JET_errSuccess, store_.Put("a", "replaced"));
  ASSERT_EQ(JET_errSuccess, JetCommitTransaction(sesid(), 0));
  // Inside the outer transaction, the inner commits are visible to the session.
  EXPECT_EQ((Records{{"a", "replaced"}, {"b", "b"}, {"c", "c"}}), store_.All());
  ASSERT_EQ(JET_errSuccess, JetRollback(sesid(), 0));
  EXPECT_EQ((Records{{"a", "a"}, {"b", "b"}}), store_.All());
  Reopen();
  EXPECT_EQ((Records{{"a", "a"}, {"b", "b"}}), store_.All());

  // JET_bitRollbackAll, given at an inner level, ends every level.
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  // Insert's own commit ends only its nested level, so the outer transaction stays open.
  ASSERT_EQ(JET_errSuccess, store_.Insert("d", "d"));
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  ASSERT_EQ(JET_errSuccess, store_.Put("e", "e"));
  // One call ends both the open level that holds "e" and the outer one holding "d".
  ASSERT_EQ(JET_errSuccess, JetRollback(sesid(), JET_bitRollbackAll));
  EXPECT_EQ(JET_errNotInTransaction, JetRollback(sesid(), 0));
  Reopen();
  EXPECT_EQ((Records{{"a", "a"}, {"b", "b"}}), store_.All());
}

TEST_F(JetTable, DeleteCommitsByItselfOutsideATransaction) {
  for (const char *key : {"a", "b", "c"}) ASSERT_EQ(JET_errSuccess, store_.Insert(key, key));
  ASSERT_EQ(JET_errSuccess, store_.Seek("b"));
  // Without a transaction the delete commits by itself.
  ASSERT_EQ(JET_errSuccess, JetDelete(sesid(), tableid()));
  // The cursor stays between the neighbours of the deleted record.
  JET_ERR err = JET_errSuccess;
  // The cursor is still on the deleted record, so reading a column returns JET_errRecordDeleted.
  EXPECT_FALSE(store_.Name(&err));
  EXPECT_EQ(JET_errRecordDeleted, err);
  // Deleting the same record again gives the same error.
  EXPECT_EQ(JET_errRecordDeleted, JetDelete(sesid(), tableid()));
  // Moving on from the deleted record reaches its successor.
  ASSERT_EQ(JET_errSuccess, JetMove(sesid(), tableid(), JET_MoveNext, 0));
  EXPECT_EQ("c", store_.Name().value_or(""));
  // Nothing rolls an autocommitted delete back.
  EXPECT_EQ(JET_errNotInTransaction, JetRollback(sesid(), 0));
  Reopen();
  EXPECT_EQ((Records{{"a", "a"}, {"c", "c"}}), store_.All());

  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  // Inside a transaction the delete lasts only once it is committed.
  ASSERT_EQ(JET_errSuccess, store_.Seek("c"));
  ASSERT_EQ(JET_errSuccess, JetDelete(sesid(), tableid()));
  ASSERT_EQ(JET_errSuccess, JetCommitTransaction(sesid(), 0));
  Reopen();
  EXPECT_EQ((Records{{"a", "a"}}), store_.All());
}

TEST_F(JetTable, UpdatesFollowThePrepareSetUpdateRules) {
  ASSERT_EQ(JET_errSuccess, store_.Insert("key", "old"));
  // Update, set and cancel all need a prepared update first.
  EXPECT_EQ(JET_errUpdateNotPrepared, JetUpdate(sesid(), tableid(), nullptr, 0, nullptr));
  JET_SETCOLUMN set = {};
  set.columnid = store_.blobColumn();
  EXPECT_EQ(JET_errUpdateNotPrepared, JetSetColumns(sesid(), tableid(), &set, 1));
  EXPECT_EQ(JET_errUpdateNotPrepared, JetPrepareUpdate(sesid(), tableid(), JET_prepCancel));

  // Seek ignores case, so "KEY" positions on "key".
  ASSERT_EQ(JET_errSuccess, store_.Seek("KEY"));
  // Preparing a replace needs an open transaction.
  EXPECT_EQ(JET_errNotInTransaction, JetPrepareUpdate(sesid(), tableid(), JET_prepReplace));
  ASSERT_EQ(JET_errSuccess, JetBeginTransaction(sesid()));
  ASSERT_EQ(JET_errSuccess, JetPrepareUpdate(sesid(), tableid(), JET_prepReplace));
  // A second prepare is refused while one is pending, whatever its kind.
  EXPECT_EQ(JET_errAlreadyPrepared, JetPrepareUpdate(sesid(), tableid(), JET_prepInsert));
  std::string value = jettest::Utf16("new");
  set.pvData = value.data();
  set.cbData = ULONG(value.size());
  ASSERT_EQ(JET_errSuccess, JetSetColumns(sesid(), tableid(), &set, 1));
  // JetSetColumns also reports each column's result in that column's err field.
  EXPECT_EQ(JET_errSuccess, set.err);
  ASSERT_EQ(JET_errSuccess, JetUpdate(sesid(), tableid(), nullptr, 0, nullptr));
  ASSERT_EQ(JET_errSuccess, JetCommitTransaction(sesid(), 0));
  // The cursor is still on the replaced record after the commit, so Blob reads its new value.
  EXPECT_EQ("new", store_.Blob().value_or(""));

  // An insert that fails stays prepared until cancelled.
  ASSERT_EQ(JET_errSuccess, JetPrepareUpdate(sesid(), tableid(), JET_prepInsert));
  std::string name = jettest::Utf16("Key");
  JET_SETCOLUMN dup = {};
  dup.columnid = store_.nameColumn();
  dup.pvData = name.data();
  dup.cbData = ULONG(name.size());
  ASSERT_EQ(JET_errSuccess, JetSetColumns(sesid(), tableid(), &dup, 1));
  // "Key" equals the stored "key" to the case-blind unique index.
  EXPECT_EQ(JET_errKeyDuplicate, JetUpdate(sesid(), tableid(), nullptr, 0, nullptr));
  // A failed update leaves the insert prepared, so a new prepare is refused until the cancel
  // below.
  EXPECT_EQ(JET_errAlreadyPrepared, JetPrepareUpdate(sesid(), tableid(), JET_prepInsert));
  EXPECT_EQ(JET_errSuccess, JetPrepareUpdate(sesid(), tableid(), JET_prepCancel));
  Reopen();
  // The failed insert added nothing.
  EXPECT_EQ((Records{{"key", "new"}}), store_.All());
}

TEST(JetInstance, NamesAreUniqueAndHandlesChecked) {
  PFN_JetCreateInstance create = jettest::CreateInstanceEntry();
  ASSERT_NE(nullptr, create);
  JET_INSTANCE first = 0, second = 0;
  std::string name = jettest::UniqueName("dup");
  ASSERT_EQ(JET_errSuccess, create(&first, name.c_str()));
  // A second instance may not reuse the name.
  EXPECT_EQ(JET_errInstanceNameInUse, create(&second, name.c_str()));
  JET_SESID sesid = 0;
  // Until JetInit runs, the instance cannot begin a session.
  EXPECT_EQ(JET_errNotInitialized, JetBeginSession(first, &sesid, nullptr, nullptr));
  ASSERT_EQ(JET_errSuccess, JetInit(&first));
  EXPECT_EQ(JET_errAlreadyInitialized, JetInit(&first));
  EXPECT_EQ(JET_errSuccess, JetTerm(first));
  // The session handle passed here was never returned by the engine, and it is rejected.
  EXPECT_EQ(JET_errInvalidSesid, JetEndSession(sesid + 77, 0));
}

TEST(JetInstance, SingleInstanceModeWithoutCreateInstance) {
  TempDir dir;
  std::string path = dir.File("single.dat");
  JET_INSTANCE instance = 0;
  // With no JetCreateInstance call, the parameter and init take instance 0, the single-instance
  // way.
  ASSERT_EQ(JET_errSuccess,
            JetSetSystemParameter(&instance, 0, JET_paramSystemPath, 0, dir.path().c_str()));
  ASSERT_EQ(JET_errSuccess, JetInit(&instance));
  JET_SESID sesid = 0;
  ASSERT_EQ(JET_errSuccess, JetBeginSession(instance, &sesid, nullptr, nullptr));
  JET_DBID dbid = 0;
  EXPECT_EQ(JET_errSuccess, JetCreateDatabase(sesid, path.c_str(), nullptr, &dbid, 0));
  EXPECT_EQ(JET_errSuccess, JetEndSession(sesid, 0));
  EXPECT_EQ(JET_errSuccess, JetTerm(instance));
}

TEST(JetAttach, ReportsMissingForeignLockedAndInjectedFailures) {
  TempDir dir;
  std::string path = dir.File("KelSSO.DAT");
  {
    Store missing;
    // Opening a path where no file exists fails at attach with JET_errFileNotFound.
    EXPECT_EQ(JET_errFileNotFound, missing.Open(path));
  }
  {
    Store created;
    ASSERT_EQ(JET_errSuccess, created.Create(path));
    ASSERT_EQ(JET_errSuccess, created.Insert("k", "v"));
    // While attached the file is locked, also against another instance of this process.
    Store second;
    EXPECT_EQ(JET_errFileAccessDenied, second.Open(path));
    Store third;
    // Creating over an attached file reports the database as duplicate.
    EXPECT_EQ(JET_errDatabaseDuplicate, third.Create(path));
  }
  // Each value is set in the environment, and Open is expected to return it as the number parsed
  // from that value.
  for (const char *injected : {"-1413", "-1414", "-550"}) {
    SCOPED_TRACE(injected);
    ASSERT_TRUE(SetEnvironmentVariableA("CORV_ESENT_ATTACH_ERROR", injected));
    Store store;
    EXPECT_EQ(atoi(injected), store.Open(path));
    // Clearing the variable keeps the injected error from reaching the next attempt.
    SetEnvironmentVariableA("CORV_ESENT_ATTACH_ERROR", nullptr);
  }
  {
    Store released;
    // After the injected failures the file still opens with its record.
    ASSERT_EQ(JET_errSuccess, released.Open(path));
    EXPECT_EQ((Records{{"k", "v"}}), released.All());
  }
  std::string foreign = dir.File("foreign.dat");
  // A file the engine did not write is refused as corrupt rather than attached.
  ASSERT_TRUE(jettest::WriteFileBytes(foreign, "<xml>This file belongs to somebody else</xml>" +
                                                   std::string(2000, ' ')));
  Store store;
  EXPECT_EQ(JET_errDatabaseCorrupted, store.Open(foreign));
}
