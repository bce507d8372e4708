// The process's engine state: every instance, session, open database and cursor by its handle.
// One lock serialises every API call.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Cursor.h"
#include "Instance.h"
#include "Session.h"

namespace corvjet {

struct OpenDatabase {
  Session *session;
  Database *database;
};

class Engine {
 public:
  static Engine &Get();

  std::mutex mutex;

  // Instance handle 0 is the single instance of callers that never create one.
  std::map<JET_INSTANCE, std::unique_ptr<Instance>> instances;
  std::unordered_map<JET_SESID, std::unique_ptr<Session>> sessions;
  std::unordered_map<JET_DBID, OpenDatabase> databases;
  std::unordered_map<JET_TABLEID, std::unique_ptr<Cursor>> cursors;

  JET_API_PTR NewHandle();

  // The instance a parameter or init call names; null or 0 selects the single instance.
  JET_ERR ResolveInstance(const JET_INSTANCE *instance, bool create, Instance **result);
  JET_ERR FindSession(JET_SESID sesid, Session **session);
  JET_ERR FindDatabase(JET_SESID sesid, JET_DBID dbid, Session **session, Database **database);
  JET_ERR FindCursor(JET_SESID sesid, JET_TABLEID tableid, Session **session, Cursor **cursor);

  JET_DBID OpenDatabaseHandle(Session *session, Database *database);
  JET_TABLEID OpenCursor(Session *session, Database *database, Table *table, bool updatable);
  void CloseCursor(JET_TABLEID tableid);
  void EndSession(JET_SESID sesid);
  void Term(JET_INSTANCE instance);

 private:
  JET_API_PTR next_ = 0x1000;
};

}  // namespace corvjet
