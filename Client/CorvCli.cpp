// CorvCli.dll: configuration, logging and paths for the Corvanelink client programs.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
