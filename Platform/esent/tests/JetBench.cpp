// Prints what the credential store's engine calls cost at 100, 1,000 and 10,000 records, each
// step the way the store does it (attach and term around every operation).
//   esent_bench [folder]
#include <cstdio>

#include "JetTestSupport.h"

#include "BenchClock.h"

namespace {

std::string Key(int i) {
  char key[48];
  snprintf(key, sizeof key, "www.carrier%05d.example.com", i);
  return key;
}

// A site record's size: the padded key and some enciphered fields in hexadecimal.
std::string Value(int i) {
  std::string value = Key(i);
  value.resize(64, ' ');
  while (value.size() < 300) value += "0123456789ABCDEF";
  return value;
}

template <class Step>
double Average(int repeats, Step step) {
  double start = corvbench::NowMs();
  for (int i = 0; i < repeats; ++i) step(i);
  return (corvbench::NowMs() - start) / repeats;
}

}  // namespace

int main(int argc, char **argv) {
  jettest::TempDir temp;
  std::string folder = argc > 1 ? argv[1] : temp.path();
  printf("%8s %10s %10s %10s %10s %10s %10s\n", "records", "file KB", "attach", "lookup",
         "insert", "delete", "walk");
  for (int records : {100, 1000, 10000}) {
    std::string path = folder + "\\bench" + std::to_string(records) + ".dat";
    DeleteFileA(path.c_str());
    {
      jettest::Store store;
      if (store.Create(path) < 0) return 1;
      JetBeginTransaction(store.sesid());
      for (int i = 0; i < records; ++i) store.Put(Key(i), Value(i));
      if (JetCommitTransaction(store.sesid(), 0) < 0) return 1;
    }
    int repeats = records >= 10000 ? 10 : 50;
    // Attach, open, look the columns up, term.
    double attach = Average(repeats, [&](int) {
      jettest::Store store;
      store.Open(path);
    });
    // The same plus a seek and a read of the record buffer.
    double lookup = Average(repeats, [&](int i) {
      jettest::Store store;
      store.Open(path);
      if (!store.Lookup(Key((i * 7919) % records))) printf("lookup failed\n");
    });
    // One record inserted in its own transaction, and deleted outside one.
    double insert = Average(repeats, [&](int i) {
      jettest::Store store;
      store.Open(path);
      if (store.Insert(Key(records + i), Value(i)) < 0) printf("insert failed\n");
    });
    double erase = Average(repeats, [&](int i) {
      jettest::Store store;
      store.Open(path);
      if (store.Seek(Key(records + i)) < 0 || JetDelete(store.sesid(), store.tableid()) < 0)
        printf("delete failed\n");
    });
    // Reading every record as the store fills its cache.
    double walk = Average(repeats, [&](int) {
      jettest::Store store;
      store.Open(path);
      if (store.All().size() != size_t(records)) printf("walk incomplete\n");
    });
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    double kb = file == INVALID_HANDLE_VALUE ? 0 : GetFileSize(file, nullptr) / 1024.0;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    printf("%8d %10.0f %8.2fms %8.2fms %8.2fms %8.2fms %8.2fms\n", records, kb, attach, lookup,
           insert, erase, walk);
    DeleteFileA(path.c_str());
  }
  return 0;
}
