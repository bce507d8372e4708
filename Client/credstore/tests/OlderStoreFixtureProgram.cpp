// Writes an older-format store for the conversion script: the master login "agency-alpha" and
// sites 0 .. SITES-1 of the login tests.
//   older_store_fixture FILE SITES
#include <cstdlib>

#include "OlderStoreFixture.h"

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    DeleteFileA(argv[1]);
    return olderstore::Write(argv[1], olderstore::CredentialRecordsOf(logintest::kLoginA, atoi(argv[2]))) == 0 ? 0 : 2;
}
