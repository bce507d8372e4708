// The exported Jet functions: each checks its handles under the engine lock and hands the work to
// the engine's objects. Failures come back as Jet error codes, never as exceptions.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine.h"
#include "Table.h"

using namespace corvjet;

namespace {

// Runs body with the engine under its mutex, so exported calls never overlap. Any exception that
// escapes body, whatever its type, comes back as JET_errOutOfMemory, so none crosses the C
// boundary.
template <class Body>
JET_ERR Call(Body &&body) {
  try {
    Engine &engine = Engine::Get();
    // The lock covers the whole body, including the work done by the engine objects. lock_guard
    // releases it on return and on throw.
    std::lock_guard<std::mutex> lock(engine.mutex);
    return body(engine);
  } catch (...) {
    return JET_errOutOfMemory;
  }
}

// A change outside a transaction runs in a transaction of its own and commits at once.
template <class Change>
JET_ERR Autocommit(Session *session, Change &&change) {
  // own is true only at level 0. Then Autocommit opens the transaction itself and ends it once
  // change has run. Inside a caller's transaction, change's result is returned untouched and
  // committing is left to the caller.
  bool own = session->level() == 0;
  if (own) {
    JET_ERR err = session->Begin();
    if (err < 0) return err;
  }
  JET_ERR err = change();
  if (!own) return err;
  // A failed change rolls back the transaction opened above, which undoes whatever it recorded
  // before failing.
  if (err < 0) {
    session->Rollback(false, false);
    return err;
  }
  JET_ERR committed = session->Commit();
  // A failed commit also rolls back, so the transaction opened here is not left open.
  if (committed < 0) {
    session->Rollback(false, false);
    return committed;
  }
  // Returns change's own result, so a warning from change survives a successful commit.
  return err;
}

// Resolves path against the current directory. A null or empty path gives JET_errInvalidParameter.
JET_ERR FullPath(const char *path, std::string *full) {
  if (!path || !*path) return JET_errInvalidParameter;
  char buffer[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(path, sizeof buffer, buffer, nullptr);
  // GetFullPathNameA returns 0 on failure and the required size when the buffer is too small, so
  // both cases give JET_errInvalidPath.
  if (n == 0 || n >= sizeof buffer) return JET_errInvalidPath;
  full->assign(buffer, n);
  return JET_errSuccess;
}

// The session of sesid and the full path of a database file named by the caller.
JET_ERR SessionAndPath(Engine &engine, JET_SESID sesid, const char *filename, Session **session,
                       std::string *path) {
  // The session is looked up first, so a bad sesid reports its own error before any path error.
  JET_ERR err = engine.FindSession(sesid, session);
  if (err < 0) return err;
  return FullPath(filename, path);
}

// Test switch: CORV_ESENT_ATTACH_ERROR set to a negative Jet error makes every attach of an
// existing file fail with it (for example -1413 or -1414, a damaged index).
JET_ERR InjectedAttachError() {
  char text[32];
  DWORD n = GetEnvironmentVariableA("CORV_ESENT_ATTACH_ERROR", text, sizeof text);
  // An absent variable, or one too long for 32 characters (n is then the required size), disables
  // injection.
  if (n == 0 || n >= sizeof text) return JET_errSuccess;
  char *end = nullptr;
  // Parses base 10. If no digits are read, or the value is not negative, nothing is injected: "-5"
  // yields -5, while "5" and "abc" yield success.
  long value = strtol(text, &end, 10);
  return end != text && value < 0 ? JET_ERR(value) : JET_errSuccess;
}

// A fixed-size type takes exactly its size, so a Long column accepts only 4 bytes and rejects an
// empty value. Other types are bounded by cbMax, where 0 means no bound.
JET_ERR CheckedValue(const Column &column, const std::string &value) {
  size_t fixed = column.FixedSize();
  if (fixed) return value.size() == fixed ? JET_errSuccess : JET_errInvalidBufferSize;
  if (column.cbMax && value.size() > column.cbMax) return JET_errColumnTooBig;
  return JET_errSuccess;
}

// Applies one JET_SETCOLUMN to the cursor's copy row, not to the table; JetUpdate stores the copy
// later. The new value is built in result, checked against the column, then kept in the table's
// storage so the view in copy stays valid.
JET_ERR SetColumn(Cursor *cursor, const JET_SETCOLUMN &set) {
  if (cursor->prepared == Cursor::Prepared::None) return JET_errUpdateNotPrepared;
  size_t position = 0;
  const Column *column = cursor->table()->FindColumn(set.columnid, &position);
  if (!column) return JET_errColumnNotFound;
  // Only itagSequence 0 or 1 is accepted: each column holds a single value here.
  if (set.itagSequence > 1) return JET_errInvalidParameter;
  if (set.cbData > 0 && !set.pvData) return JET_errInvalidParameter;
  Value &target = cursor->copy[position];
  // A null pvData gives empty data whatever cbData is; the check above has already rejected null
  // with a nonzero cbData.
  std::string data(static_cast<const char *>(set.pvData), set.pvData ? set.cbData : 0);
  const JET_GRBIT longOnly = JET_bitSetAppendLV | JET_bitSetOverwriteLV | JET_bitSetSizeLV;
  // The long-value flags are rejected on any column that is not LongText or LongBinary.
  if ((set.grbit & longOnly) && !column->IsLong()) return JET_errInvalidParameter;
  std::string result;
  // A NULL current value is treated as empty for the flag-driven edits below.
  std::string current(target.value_or(std::string_view()));
  // SetSizeLV truncates or zero-pads the current value to cbData and ignores pvData. A 5-byte
  // value resized to 3 keeps its first 3 bytes; resized to 8 it gains three zero bytes.
  if (set.grbit & JET_bitSetSizeLV) {
    result = std::move(current);
    result.resize(set.cbData);
  } else if (set.grbit & JET_bitSetAppendLV) {
    result = current + data;
  } else if (set.grbit & JET_bitSetOverwriteLV) {
    result = std::move(current);
    if (set.ibLongValue > result.size()) return JET_errInvalidParameter;
    result.replace(set.ibLongValue, data.size(), data);
  } else if (set.cbData == 0 && !(set.grbit & JET_bitSetZeroLength)) {
    target = std::nullopt;
    return JET_errSuccess;
  } else {
    result = std::move(data);
  }
  // The size check applies to the final value, so an append that passes cbMax fails and leaves
  // target unchanged.
  JET_ERR err = CheckedValue(*column, result);
  if (err < 0) return err;
  // target now views the kept block. Blocks are never freed before the database goes, so views
  // held by other rows remain valid.
  target = cursor->table()->storage()->Keep(std::move(result));
  return JET_errSuccess;
}

}  // namespace

extern "C" {

JET_ERR JET_API JetCreateInstance(JET_INSTANCE *pinstance, const char *szInstanceName) {
  return Call([&](Engine &engine) -> JET_ERR {
    if (!pinstance) return JET_errInvalidParameter;
    std::string name = szInstanceName ? szInstanceName : "";
    // Only instances created with a name are compared, so any number of unnamed instances can
    // coexist. An empty but non-null name still counts as named and clashes with another empty
    // name.
    if (szInstanceName) {
      for (const auto &[handle, instance] : engine.instances)
        if (instance->named() && instance->name() == name) return JET_errInstanceNameInUse;
    }
    JET_INSTANCE handle = engine.NewHandle();
    engine.instances[handle] = std::make_unique<Instance>(name, szInstanceName != nullptr);
    *pinstance = handle;
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetSetSystemParameter(JET_INSTANCE *pinstance, JET_SESID, unsigned long paramid,
                                      JET_API_PTR lParam, const char *szParam) {
  return Call([&](Engine &engine) -> JET_ERR {
    Instance *instance = nullptr;
    JET_ERR err = engine.ResolveInstance(pinstance, true, &instance);
    if (err < 0) return err;
    // The last value set for a paramid replaces earlier ones; a null szParam is stored as empty.
    // No value is checked, and sesid is ignored.
    instance->parameters[paramid] = {lParam, szParam ? szParam : ""};
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetInit(JET_INSTANCE *pinstance) {
  return Call([&](Engine &engine) -> JET_ERR {
    Instance *instance = nullptr;
    JET_ERR err = engine.ResolveInstance(pinstance, true, &instance);
    if (err < 0) return err;
    // Each instance can be initialized once. JetBeginSession refuses instances that never reached
    // this point.
    if (instance->initialized) return JET_errAlreadyInitialized;
    instance->initialized = true;
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetTerm(JET_INSTANCE instance) {
  return Call([&](Engine &engine) -> JET_ERR {
    // JET_instanceNil is looked up as key 0. An unknown handle fails before Engine::Term runs.
    JET_INSTANCE handle = instance == JET_instanceNil ? 0 : instance;
    if (!engine.instances.count(handle)) return JET_errInvalidInstance;
    engine.Term(handle);
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetBeginSession(JET_INSTANCE instance, JET_SESID *psesid, const char *,
                                const char *) {
  return Call([&](Engine &engine) -> JET_ERR {
    if (!psesid) return JET_errInvalidParameter;
    Instance *found = nullptr;
    // The user name and password are ignored. The instance is resolved through a local copy of the
    // handle, so the caller's value is never written.
    JET_ERR err = engine.ResolveInstance(&instance, false, &found);
    if (err < 0) return err;
    if (!found->initialized) return JET_errNotInitialized;
    JET_SESID sesid = engine.NewHandle();
    engine.sessions[sesid] = std::make_unique<Session>(found);
    *psesid = sesid;
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetEndSession(JET_SESID sesid, JET_GRBIT) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    // grbit is ignored. The session is validated before EndSession so that an unknown sesid fails
    // cleanly.
    JET_ERR err = engine.FindSession(sesid, &session);
    if (err < 0) return err;
    engine.EndSession(sesid);
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetCreateDatabase(JET_SESID sesid, const char *szFilename, const char *,
                                  JET_DBID *pdbid, JET_GRBIT grbit) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    std::string path;
    JET_ERR err = SessionAndPath(engine, sesid, szFilename, &session, &path);
    if (err < 0) return err;
    // pdbid is checked only after the session and path, so their errors come first.
    if (!pdbid) return JET_errInvalidParameter;
    Instance *instance = session->instance();
    // FindDatabase compares full paths case-insensitively, so two spellings of one file count as
    // duplicates.
    if (instance->FindDatabase(path)) return JET_errDatabaseDuplicate;
    auto database = std::make_unique<Database>(path, false);
    // The database joins the instance only after Create succeeds, so a failed create leaves no
    // entry. The creating session also gets an open handle.
    err = database->Create((grbit & JET_bitDbOverwriteExisting) != 0);
    if (err < 0) return err;
    Database *created = database.get();
    instance->databases.push_back(std::move(database));
    *pdbid = engine.OpenDatabaseHandle(session, created);
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetAttachDatabase(JET_SESID sesid, const char *szFilename, JET_GRBIT grbit) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    std::string path;
    JET_ERR err = SessionAndPath(engine, sesid, szFilename, &session, &path);
    if (err < 0) return err;
    Instance *instance = session->instance();
    // A path already attached is a warning, not an error, and nothing new is created. Attach never
    // opens a handle; JetOpenDatabase does that.
    if (instance->FindDatabase(path)) return JET_wrnDatabaseAttached;
    // Injection only applies when the file exists on disk.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      JET_ERR injected = InjectedAttachError();
      if (injected < 0) return injected;
    }
    auto database = std::make_unique<Database>(path, (grbit & JET_bitDbReadOnly) != 0);
    err = database->Attach();
    if (err < 0) return err;
    instance->databases.push_back(std::move(database));
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetOpenDatabase(JET_SESID sesid, const char *szFilename, const char *,
                                JET_DBID *pdbid, JET_GRBIT) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    std::string path;
    JET_ERR err = SessionAndPath(engine, sesid, szFilename, &session, &path);
    if (err < 0) return err;
    if (!pdbid) return JET_errInvalidParameter;
    // Opening never attaches: an unattached path gives JET_errDatabaseNotFound. grbit is ignored,
    // so read-only is settled at attach.
    Database *database = session->instance()->FindDatabase(path);
    if (!database) return JET_errDatabaseNotFound;
    *pdbid = engine.OpenDatabaseHandle(session, database);
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetCreateTableColumnIndex(JET_SESID sesid, JET_DBID dbid,
                                          JET_TABLECREATE *ptablecreate) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Database *database = nullptr;
    JET_ERR err = engine.FindDatabase(sesid, dbid, &session, &database);
    if (err < 0) return err;
    if (!ptablecreate) return JET_errInvalidParameter;
    if (database->readOnly()) return JET_errPermissionDenied;
    std::unique_ptr<Table> table;
    // The table is built in memory before the duplicate-name check. If it is rejected, the
    // unique_ptr drops it.
    err = Table::Create(ptablecreate, database->storage(), &table);
    if (err < 0) return err;
    if (database->FindTable(table->name.c_str())) return JET_errTableDuplicate;
    // The raw pointer is taken before AddTable moves table out, which leaves table empty.
    Table *created = table.get();
    err = Autocommit(session, [&]() -> JET_ERR {
      JET_ERR w = session->PrepareWrite(database);
      if (w < 0) return w;
      database->AddTable(std::move(table));
      // The TableCreated undo entry is recorded only after PrepareWrite and AddTable succeed.
      session->Record({UndoEntry::Kind::TableCreated, database, created, 0, Row()});
      return JET_errSuccess;
    });
    if (err < 0) return err;
    // The new table's cursor is opened only once the change has committed, or has joined the
    // caller's transaction.
    ptablecreate->tableid = engine.OpenCursor(session, database, created, true);
    // Counts the table, its columns and its indexes: 3 columns and 2 indexes give 6.
    ptablecreate->cCreated = 1 + ptablecreate->cColumns + ptablecreate->cIndexes;
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetOpenTable(JET_SESID sesid, JET_DBID dbid, const char *szTableName,
                             const void *, unsigned long, JET_GRBIT grbit, JET_TABLEID *ptableid) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Database *database = nullptr;
    JET_ERR err = engine.FindDatabase(sesid, dbid, &session, &database);
    if (err < 0) return err;
    if (!ptableid || !szTableName) return JET_errInvalidParameter;
    Table *table = database->FindTable(szTableName);
    if (!table) return JET_errObjectNotFound;
    // The cursor is read-only if the database was attached read-only or the caller asked for it.
    bool updatable = !database->readOnly() && !(grbit & JET_bitTableReadOnly);
    *ptableid = engine.OpenCursor(session, database, table, updatable);
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetCloseTable(JET_SESID sesid, JET_TABLEID tableid) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    JET_ERR err = engine.FindSession(sesid, &session);
    if (err < 0) return err;
    auto found = engine.cursors.find(tableid);
    // A tableid owned by another session is reported as invalid, just like an unknown one.
    if (found == engine.cursors.end() || found->second->session() != session)
      return JET_errInvalidTableId;
    engine.CloseCursor(tableid);
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetGetColumnInfo(JET_SESID sesid, JET_DBID dbid, const char *szTableName,
                                 const char *pColumnNameOrId, void *pvResult,
                                 unsigned long cbMax, unsigned long InfoLevel) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Database *database = nullptr;
    JET_ERR err = engine.FindDatabase(sesid, dbid, &session, &database);
    if (err < 0) return err;
    // Only JET_ColInfo is served. The whole JET_COLUMNDEF is written, so cbMax must hold it.
    if (InfoLevel != JET_ColInfo || !pvResult || !pColumnNameOrId) return JET_errInvalidParameter;
    if (cbMax < sizeof(JET_COLUMNDEF)) return JET_errBufferTooSmall;
    Table *table = database->FindTable(szTableName);
    if (!table) return JET_errObjectNotFound;
    const Column *column = table->FindColumn(pColumnNameOrId);
    if (!column) return JET_errColumnNotFound;
    JET_COLUMNDEF def = {};
    def.cbStruct = sizeof def;
    def.columnid = column->id;
    def.coltyp = column->coltyp;
    // The country and language id are fixed values; only id, type, code page, cbMax and grbit come
    // from the column. The code page is truncated to 16 bits.
    def.wCountry = 1;
    def.langid = 0x409;
    def.cp = static_cast<unsigned short>(column->cp);
    def.cbMax = column->cbMax;
    def.grbit = column->grbit;
    memcpy(pvResult, &def, sizeof def);
    return JET_errSuccess;
  });
}

// This call and the three below only check the session and cursor pair before forwarding to the
// cursor. JetMove ignores its grbit.
JET_ERR JET_API JetSetCurrentIndex(JET_SESID sesid, JET_TABLEID tableid, const char *szIndexName) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    return err < 0 ? err : cursor->SetIndex(szIndexName);
  });
}

JET_ERR JET_API JetMove(JET_SESID sesid, JET_TABLEID tableid, long cRow, JET_GRBIT) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    return err < 0 ? err : cursor->Move(cRow);
  });
}

JET_ERR JET_API JetMakeKey(JET_SESID sesid, JET_TABLEID tableid, const void *pvData,
                           unsigned long cbData, JET_GRBIT grbit) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    return err < 0 ? err : cursor->MakeKey(pvData, cbData, grbit);
  });
}

JET_ERR JET_API JetSeek(JET_SESID sesid, JET_TABLEID tableid, JET_GRBIT grbit) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    return err < 0 ? err : cursor->Seek(grbit);
  });
}

JET_ERR JET_API JetRetrieveColumn(JET_SESID sesid, JET_TABLEID tableid, JET_COLUMNID columnid,
                                  void *pvData, unsigned long cbData, unsigned long *pcbActual,
                                  JET_GRBIT grbit, JET_RETINFO *pretinfo) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    if (err < 0) return err;
    // A JET_RETINFO whose cbStruct is smaller than the structure is rejected.
    if (pretinfo && pretinfo->cbStruct < sizeof(JET_RETINFO)) return JET_errInvalidParameter;
    Table *table = cursor->table();
    size_t position = 0;
    if (!table->FindColumn(columnid, &position)) return JET_errColumnNotFound;
    const Value *values = nullptr;
    // RetrieveCopy reads the prepared copy only while an update is prepared. Otherwise it reads
    // the stored current row, which must still exist.
    if ((grbit & JET_bitRetrieveCopy) && cursor->prepared != Cursor::Prepared::None) {
      values = cursor->copy.data();
    } else {
      uint64_t rowid = 0;
      err = cursor->CurrentRowId(&rowid);
      if (err < 0) return err;
      values = table->RowValues(rowid);
      if (!values) return JET_errRecordDeleted;
    }
    // columnidNextTagged is always reported as 0.
    if (pretinfo) pretinfo->columnidNextTagged = 0;
    const Value &value = values[position];
    unsigned long tag = pretinfo ? pretinfo->itagSequence : 1;
    // A NULL value, or an itagSequence above 1, reports JET_wrnColumnNull with a length of 0.
    // itagSequence 0 is read like 1.
    if (!value || tag > 1) {
      if (pcbActual) *pcbActual = 0;
      return JET_wrnColumnNull;
    }
    // ibLongValue offsets into the value, and an offset at or past the end leaves 0 bytes
    // available. *pcbActual is the count available from the offset, not the count copied. For
    // example, reading a 10-byte value at offset 2 into a 5-byte buffer copies 5 bytes, reports 8
    // and warns.
    size_t offset = pretinfo ? pretinfo->ibLongValue : 0;
    size_t available = offset < value->size() ? value->size() - offset : 0;
    size_t copied = available < cbData ? available : cbData;
    if (copied > 0) {
      // pvData is needed only when something is copied, so a null buffer with cbData 0 just asks
      // for the size.
      if (!pvData) return JET_errInvalidParameter;
      memcpy(pvData, value->data() + offset, copied);
    }
    if (pcbActual) *pcbActual = static_cast<unsigned long>(available);
    return available > cbData ? JET_wrnBufferTruncated : JET_errSuccess;
  });
}

JET_ERR JET_API JetBeginTransaction(JET_SESID sesid) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    JET_ERR err = engine.FindSession(sesid, &session);
    return err < 0 ? err : session->Begin();
  });
}

JET_ERR JET_API JetCommitTransaction(JET_SESID sesid, JET_GRBIT grbit) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    JET_ERR err = engine.FindSession(sesid, &session);
    if (err < 0) return err;
    // Waiting for earlier commits to be durable is valid outside a transaction: they already are.
    if (session->level() == 0 && (grbit & JET_bitWaitLastLevel0Commit)) return JET_errSuccess;
    return session->Commit();
  });
}

JET_ERR JET_API JetRollback(JET_SESID sesid, JET_GRBIT grbit) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    JET_ERR err = engine.FindSession(sesid, &session);
    // JET_bitRollbackAll is the only grbit read.
    return err < 0 ? err : session->Rollback((grbit & JET_bitRollbackAll) != 0, true);
  });
}

JET_ERR JET_API JetPrepareUpdate(JET_SESID sesid, JET_TABLEID tableid, unsigned long prep) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    if (err < 0) return err;
    // Cancel clears the prepared state and the copy. It fails when nothing is prepared.
    if (prep == JET_prepCancel) {
      if (cursor->prepared == Cursor::Prepared::None) return JET_errUpdateNotPrepared;
      cursor->prepared = Cursor::Prepared::None;
      cursor->copy = Row();
      return JET_errSuccess;
    }
    if (prep != JET_prepInsert && prep != JET_prepInsertCopy && prep != JET_prepReplace &&
        prep != JET_prepReplaceNoLock)
      return JET_errInvalidParameter;
    // Permission is checked before the already-prepared state, so a read-only cursor always
    // reports JET_errPermissionDenied.
    if (!cursor->updatable()) return JET_errPermissionDenied;
    if (cursor->prepared != Cursor::Prepared::None) return JET_errAlreadyPrepared;
    Table *table = cursor->table();
    if (prep == JET_prepInsert) {
      cursor->copy = table->NewRow();
      cursor->prepared = Cursor::Prepared::Insert;
      return JET_errSuccess;
    }
    // Only JET_prepReplace needs a transaction and fails at once if another session is the
    // database's writer. ReplaceNoLock skips both checks, leaving writers to PrepareWrite in
    // JetUpdate.
    if (prep == JET_prepReplace) {
      if (session->level() == 0) return JET_errNotInTransaction;
      Database *database = cursor->database();
      if (database->writer && database->writer != session) return JET_errWriteConflict;
    }
    // InsertCopy and both replaces start from the current row's values. InsertCopy then inserts a
    // new row, while a replace remembers which row to overwrite.
    uint64_t rowid = 0;
    err = cursor->CurrentRowId(&rowid);
    if (err < 0) return err;
    const Value *values = table->RowValues(rowid);
    if (!values) return JET_errRecordDeleted;
    // The copy holds views of the stored values. SetColumn replaces whole entries rather than
    // writing through them, so the stored row is unchanged until JetUpdate.
    cursor->copy.assign(values, values + table->columns.size());
    if (prep == JET_prepInsertCopy) {
      cursor->prepared = Cursor::Prepared::Insert;
    } else {
      cursor->prepared = Cursor::Prepared::Replace;
      cursor->preparedRowId = rowid;
    }
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetSetColumns(JET_SESID sesid, JET_TABLEID tableid, JET_SETCOLUMN *psetcolumn,
                              unsigned long csetcolumn) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    if (err < 0) return err;
    if (csetcolumn > 0 && !psetcolumn) return JET_errInvalidParameter;
    // Columns are set in array order, and each err is written back. The loop stops at the first
    // failure: earlier sets stay in the copy and later entries' err fields are left untouched.
    for (unsigned long i = 0; i < csetcolumn; ++i) {
      err = SetColumn(cursor, psetcolumn[i]);
      psetcolumn[i].err = err;
      if (err < 0) return err;
    }
    return JET_errSuccess;
  });
}

JET_ERR JET_API JetUpdate(JET_SESID sesid, JET_TABLEID tableid, void *pvBookmark,
                          unsigned long cbBookmark, unsigned long *pcbActual) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    if (err < 0) return err;
    if (cursor->prepared == Cursor::Prepared::None) return JET_errUpdateNotPrepared;
    Table *table = cursor->table();
    Database *database = cursor->database();
    uint64_t rowid = 0;
    if (cursor->prepared == Cursor::Prepared::Insert) {
      err = Autocommit(session, [&]() -> JET_ERR {
        JET_ERR w = session->PrepareWrite(database);
        if (w < 0) return w;
        // nextRowId advances only after Insert succeeds, so a failed insert leaves the id free for
        // the next one.
        rowid = table->nextRowId;
        w = table->Insert(rowid, cursor->copy);
        if (w < 0) return w;
        ++table->nextRowId;
        session->Record({UndoEntry::Kind::RowInserted, database, table, rowid, Row()});
        return JET_errSuccess;
      });
    } else {
      // A replace targets the row remembered at prepare time and re-reads it here, since it may
      // have been deleted since then.
      rowid = cursor->preparedRowId;
      err = Autocommit(session, [&]() -> JET_ERR {
        JET_ERR w = session->PrepareWrite(database);
        if (w < 0) return w;
        const Value *current = table->RowValues(rowid);
        if (!current) return JET_errRecordDeleted;
        // The old values are saved so that the RowReplaced undo entry can restore them.
        Row old(current, current + table->columns.size());
        w = table->Replace(rowid, cursor->copy);
        if (w < 0) return w;
        session->Record({UndoEntry::Kind::RowReplaced, database, table, rowid, std::move(old)});
        return JET_errSuccess;
      });
      if (err >= 0) cursor->MoveToRow(rowid);
    }
    // On failure the prepared state and copy are kept, so the caller can adjust and retry, or
    // cancel.
    if (err < 0) return err;
    cursor->prepared = Cursor::Prepared::None;
    cursor->copy = Row();
    // The bookmark is the record id, big-endian.
    unsigned char bookmark[8];
    // Record id 258 becomes the bytes 00 00 00 00 00 00 01 02.
    for (int i = 0; i < 8; ++i) bookmark[i] = static_cast<unsigned char>(rowid >> (56 - 8 * i));
    // A short buffer gets the leading bytes and JET_wrnBufferTruncated, while *pcbActual is always
    // 8. With no buffer there is no warning.
    if (pvBookmark) memcpy(pvBookmark, bookmark, cbBookmark < 8 ? cbBookmark : 8);
    if (pcbActual) *pcbActual = 8;
    return pvBookmark && cbBookmark < 8 ? JET_wrnBufferTruncated : JET_errSuccess;
  });
}

JET_ERR JET_API JetDelete(JET_SESID sesid, JET_TABLEID tableid) {
  return Call([&](Engine &engine) -> JET_ERR {
    Session *session = nullptr;
    Cursor *cursor = nullptr;
    JET_ERR err = engine.FindCursor(sesid, tableid, &session, &cursor);
    if (err < 0) return err;
    uint64_t rowid = 0;
    // The current record is checked before permission, so a cursor with no current row reports
    // that first.
    err = cursor->CurrentRowId(&rowid);
    if (err < 0) return err;
    if (!cursor->updatable()) return JET_errPermissionDenied;
    Table *table = cursor->table();
    Database *database = cursor->database();
    // The row's old values go into the RowDeleted undo entry before the row is erased.
    err = Autocommit(session, [&]() -> JET_ERR {
      JET_ERR w = session->PrepareWrite(database);
      if (w < 0) return w;
      const Value *current = table->RowValues(rowid);
      if (!current) return JET_errRecordDeleted;
      Row old(current, current + table->columns.size());
      table->Erase(rowid);
      session->Record({UndoEntry::Kind::RowDeleted, database, table, rowid, std::move(old)});
      return JET_errSuccess;
    });
    if (err < 0) return err;
    // Deleting also cancels any update prepared on this cursor.
    cursor->prepared = Cursor::Prepared::None;
    cursor->copy = Row();
    return JET_errSuccess;
  });
}

}  // extern "C"
