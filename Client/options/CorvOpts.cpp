// CorvOpts: the option program. It takes no command line and shows the options dialog once.
#include <windows.h>

#include "COptionDlg.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    COptionDlg dialog;
    dialog.DoModal(::GetActiveWindow());
    dialog.m_spCorvInfo.Release();
    return 0;
}
