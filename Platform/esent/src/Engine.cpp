/*
 * Holds the process's handle maps and ties their lifetimes together. Database and cursor handles
 * come from one counter, and each session records the handles opened through it. The Find
 * functions accept a database or cursor handle only for the session that opened it. EndSession
 * rolls back an open transaction, closes the session's cursors and drops its database handles.
 * Term ends every session of an instance before destroying that instance.
 */
#include "Engine.h"

#include <algorithm>

#include "Table.h"

namespace corvjet {

Engine &Engine::Get() {
  static Engine engine;
  return engine;
}

JET_API_PTR Engine::NewHandle() {
  ++next_;
  // On wrap the counter returns to its starting value rather than handing out 0, all bits set or
  // JET_dbidNil.
  if (next_ == 0 || next_ == JET_API_PTR(~JET_API_PTR(0)) || next_ == JET_dbidNil) next_ = 0x1000;
  return next_;
}

JET_ERR Engine::ResolveInstance(const JET_INSTANCE *instance, bool create, Instance **result) {
  JET_INSTANCE handle = instance ? *instance : 0;
  // JET_instanceNil is treated like 0, the single instance, which is created on first use only
  // when create is set.
  if (handle == JET_instanceNil) handle = 0;
  auto found = instances.find(handle);
  if (found == instances.end()) {
    if (handle != 0 || !create) return JET_errInvalidInstance;
    found = instances.emplace(0, std::make_unique<Instance>(std::string(), false)).first;
  }
  *result = found->second.get();
  return JET_errSuccess;
}

JET_ERR Engine::FindSession(JET_SESID sesid, Session **session) {
  auto found = sessions.find(sesid);
  if (found == sessions.end()) return JET_errInvalidSesid;
  *session = found->second.get();
  return JET_errSuccess;
}

JET_ERR Engine::FindDatabase(JET_SESID sesid, JET_DBID dbid, Session **session,
                             Database **database) {
  JET_ERR err = FindSession(sesid, session);
  if (err < 0) return err;
  auto found = databases.find(dbid);
  // A dbid opened by another session gives the same error as an unknown one.
  if (found == databases.end() || found->second.session != *session)
    return JET_errInvalidDatabaseId;
  *database = found->second.database;
  return JET_errSuccess;
}

JET_ERR Engine::FindCursor(JET_SESID sesid, JET_TABLEID tableid, Session **session,
                           Cursor **cursor) {
  JET_ERR err = FindSession(sesid, session);
  if (err < 0) return err;
  auto found = cursors.find(tableid);
  if (found == cursors.end() || found->second->session() != *session)
    return JET_errInvalidTableId;
  *cursor = found->second.get();
  // A cursor with no table stays registered until it is closed, but every lookup through it fails
  // here.
  if (!(*cursor)->table()) return JET_errInvalidTableId;
  return JET_errSuccess;
}

JET_DBID Engine::OpenDatabaseHandle(Session *session, Database *database) {
  JET_DBID dbid = JET_DBID(NewHandle());
  databases[dbid] = OpenDatabase{session, database};
  session->dbids.push_back(dbid);
  return dbid;
}

JET_TABLEID Engine::OpenCursor(Session *session, Database *database, Table *table,
                               bool updatable) {
  JET_TABLEID tableid = NewHandle();
  auto cursor = std::make_unique<Cursor>(session, database, table, updatable);
  session->cursors.push_back(cursor.get());
  session->tableids.push_back(tableid);
  cursors[tableid] = std::move(cursor);
  return tableid;
}

void Engine::CloseCursor(JET_TABLEID tableid) {
  auto found = cursors.find(tableid);
  if (found == cursors.end()) return;
  Session *session = found->second->session();
  auto &list = session->cursors;
  // The cursor is removed from its session's lists before the map erase destroys it.
  list.erase(std::remove(list.begin(), list.end(), found->second.get()), list.end());
  auto &ids = session->tableids;
  ids.erase(std::remove(ids.begin(), ids.end(), tableid), ids.end());
  cursors.erase(found);
}

void Engine::EndSession(JET_SESID sesid) {
  auto found = sessions.find(sesid);
  if (found == sessions.end()) return;
  Session *session = found->second.get();
  if (session->level() > 0) session->Rollback(true, true);
  // Copied because CloseCursor erases from session->tableids during the loop.
  std::vector<JET_TABLEID> tableids = session->tableids;
  for (JET_TABLEID tableid : tableids) CloseCursor(tableid);
  // These entries only point at databases, so erasing them leaves the databases themselves in
  // place.
  for (JET_DBID dbid : session->dbids) databases.erase(dbid);
  sessions.erase(found);
}

void Engine::Term(JET_INSTANCE handle) {
  auto found = instances.find(handle);
  if (found == instances.end()) return;
  std::vector<JET_SESID> ending;
  for (const auto &[sesid, session] : sessions)
    if (session->instance() == found->second.get()) ending.push_back(sesid);
  // Sessions are gathered first because EndSession erases from the map being walked.
  for (JET_SESID sesid : ending) EndSession(sesid);
  // Destroying the databases closes their files: the file is free for others from here.
  instances.erase(found);
}

}  // namespace corvjet
