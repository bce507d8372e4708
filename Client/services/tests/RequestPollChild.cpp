// A polling export monitor for the cross-process tests: creates Request by its class id (the
// CorvCli.dll that the prefix registers) and calls EnqueueRequest with no name, as the monitor's
// timer does, appending each key it gets to the result file (one line each, flushed at once).
//   request_poll_child.exe RESULTFILE          until no "DOV*.al3" export is left
//   request_poll_child.exe RESULTFILE forever  until it is killed
#include <windows.h>
#include <objbase.h>

#include <stdio.h>
#include <string.h>

#include <atlbase.h>
#include <atlstr.h>

#include "CorvCli.h"
#include "RzUtils.h"

namespace {

bool ExportsLeft() {
    CStringA dir;
    RzUtilsGetExportDir(&dir, true);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(dir + "DOV*.al3", &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bool forever = argc > 2 && strcmp(argv[2], "forever") == 0;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    int code = 0;
    {
        CComPtr<IRequest> request;
        if (FAILED(request.CoCreateInstance(CLSID_Request, nullptr, CLSCTX_INPROC_SERVER))) return 4;
        HANDLE results = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (results == INVALID_HANDLE_VALUE) return 5;
        for (int calls = 0; forever || calls < 5000; ++calls) {
            CComBSTR key;
            if (FAILED(request->EnqueueRequest(CComBSTR(L""), CComVariant(), &key))) {
                code = 6;
                break;
            }
            if (key.Length() == 0) {
                if (!forever && !ExportsLeft()) break;
                Sleep(5);
                continue;
            }
            CStringA line = CStringA(key.m_str) + "\r\n";
            DWORD written = 0;
            WriteFile(results, line.GetString(), static_cast<DWORD>(line.GetLength()), &written, nullptr);
            FlushFileBuffers(results);
        }
        CloseHandle(results);
    }
    CoUninitialize();
    return code;
}
