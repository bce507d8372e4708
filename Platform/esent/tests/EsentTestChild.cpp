// The second process of the Jet file tests.
//   hold <db> <attached-event> <release-event>  attach, signal, wait for release, term; exit 0
//   try <db>                                     attach once; exit code is minus the result
//   writer <db> <progress-file> <ready-event>    rewrite every record in one transaction per
//                                                round, forever, noting each commit's start and end
#include <cstdio>
#include <cstdlib>
#include <string>

#include "JetTestSupport.h"
#include "WriterRecords.h"

namespace {

int Hold(const std::string &db, const char *attachedName, const char *releaseName) {
  HANDLE attached = OpenEventA(EVENT_MODIFY_STATE, FALSE, attachedName);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, releaseName);
  if (!attached || !release) return 90;
  jettest::Store store;
  JET_ERR err = store.Open(db);
  if (err < 0) {
    printf("hold: attach failed %ld\n", err);
    return 91;
  }
  SetEvent(attached);
  DWORD waited = WaitForSingleObject(release, 60000);
  store.Close();
  return waited == WAIT_OBJECT_0 ? 0 : 92;
}

int Try(const std::string &db) {
  jettest::Store store;
  JET_ERR err = store.Open(db);
  return err < 0 ? int(-err) : 0;
}

// One write of a fixed-size line: "<generation> C" before a commit, "<generation> D" after it.
void Note(HANDLE progress, unsigned long generation, char state) {
  char text[20];
  snprintf(text, sizeof text, "%15lu %c", generation, state);
  OVERLAPPED at = {};
  DWORD written = 0;
  WriteFile(progress, text, 17, &written, &at);
}

int Writer(const std::string &db, const std::string &progressPath, const char *readyName) {
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
  if (!ready) return 90;
  HANDLE progress = CreateFileA(progressPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
  if (progress == INVALID_HANDLE_VALUE) return 91;
  unsigned long generation = 0;
  {
    jettest::Store store;
    if (store.Open(db) < 0) return 92;
    auto first = store.Lookup(writerrecords::Key(0));
    if (!first || !writerrecords::Parse(*first, &generation)) return 93;
  }
  SetEvent(ready);
  for (;;) {
    ++generation;
    jettest::Store store;
    if (store.Open(db) < 0) return 94;
    if (JetBeginTransaction(store.sesid()) < 0) return 95;
    for (int i = 0; i < writerrecords::kRecords; ++i) {
      if (store.Seek(writerrecords::Key(i)) < 0) return 96;
      if (JetDelete(store.sesid(), store.tableid()) < 0) return 97;
      if (store.Put(writerrecords::Key(i), writerrecords::Value(generation, i)) < 0) return 98;
    }
    Note(progress, generation, 'C');
    if (JetCommitTransaction(store.sesid(), 0) < 0) return 99;
    Note(progress, generation, 'D');
    store.Close();
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 5) return Hold(argv[2], argv[3], argv[4]);
  if (mode == "try" && argc == 3) return Try(argv[2]);
  if (mode == "writer" && argc == 5) return Writer(argv[2], argv[3], argv[4]);
  fprintf(stderr, "usage: esent_test_child hold|try|writer ...\n");
  return 2;
}
