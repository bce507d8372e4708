// A client of CorvUser that holds an export-directory agent until it is killed: signals the named
// event given as its argument once it holds the agent.
#include <windows.h>

#include "CorvUser.h"

int main(int argc, char** argv) {
    if (argc < 2 || FAILED(CoInitialize(nullptr))) return 1;
    IExportDirectoryAgent* agent = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ExportDirectoryAgent, nullptr, CLSCTX_LOCAL_SERVER, IID_IExportDirectoryAgent,
                                reinterpret_cast<void**>(&agent))))
        return 2;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    if (!ready) return 3;
    SetEvent(ready);
    CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
}
