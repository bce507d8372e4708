// Writes client-log lines through CorvCli.dll, for the tests that need a process of their own.
//
//   CorvLogWriter.exe PATH|- COUNT LEVEL...
//
// With a path, the log is started on it first (as RzLaunch does); with "-", the first line starts
// it from the configuration. Each of COUNT rounds writes one line per level word (hexadecimal).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "RzUtils.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: CorvLogWriter PATH|- COUNT LEVEL...\n");
        return 2;
    }
    if (strcmp(argv[1], "-") != 0) RzUtilsStartLogging(argv[1]);
    int count = atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        for (int a = 3; a < argc; ++a) {
            CorvLogLevel level = strtoul(argv[a], nullptr, 16);
            RzUtilsLog(level, "writer %lu line %d level %08lx", GetCurrentProcessId(), i, level);
        }
    }
    printf("CorvLogWriter done\n");
    return 0;
}
