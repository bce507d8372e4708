// shardkeeper.exe: keeps a test prefix's Wine services running while a suite uses it.
//
// Wine starts a prefix's services (services.exe, explorer.exe, plugplay, ...) with the first
// program and ends them shortly after the last one: every test program that starts alone pays
// that start again (about a second under wine64, several under emulation). This program is one
// more program that is running; tools/wine.py starts it at the prefix's creation and ends it when
// the suite is over.
//
// Prints "shardkeeper: ready" once it runs, then reads its standard input and ends when that
// reaches its end (its starter closes it).
#include <windows.h>

#include <cstdio>

int main() {
    std::printf("shardkeeper: ready\n");
    std::fflush(stdout);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read != 0) {
    }
    return 0;
}
