// CorvInfo.exe: shows the diagnostic report for a support request. Takes no command line,
// writes nothing and logs nothing.
#include <windows.h>

#include <atlbase.h>

#include "CInfoDlg.h"

int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/, int /*nShowCmd*/) {
    CoInitialize(nullptr);
    {
        // Without the information object the report goes without the login server's version.
        CComPtr<ICorvInfo> info;
        CoCreateInstance(CLSID_CorvInfo, nullptr, CLSCTX_ALL, IID_ICorvInfo, reinterpret_cast<void**>(&info));
        CInfoDlg dialog(info);
        dialog.DoModal(GetActiveWindow());
    }
    CoUninitialize();
    return 0;
}
