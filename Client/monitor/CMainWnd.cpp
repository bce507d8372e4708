#include "CMainWnd.h"

#include "MonitorErrorBox.h"
#include "MonitorIcon.h"
#include "MonitorLink.h"
#include "MonitorProcess.h"
#include "RzUtils.h"

namespace {

// Waits for the thread while handling messages sent to this thread (the thread may be sending
// to the window); true when it ended within the time.
bool WaitForThread(HANDLE hThread, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0;
        DWORD rc = MsgWaitForMultipleObjects(1, &hThread, FALSE, ms - elapsed, QS_SENDMESSAGE);
        if (rc == WAIT_OBJECT_0) return true;
        if (rc != WAIT_OBJECT_0 + 1) return WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

HWND CMainWnd::CreateMonitorWindow() {
    RECT position = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    return Create(nullptr, position, kMonitorWindowTitle);
}

bool CMainWnd::CreateClientObjects() {
    if (FAILED(m_spScript.CoCreateInstance(CLSID_SSOScript, nullptr, CLSCTX_ALL))) {
        MonitorErrorBox("Unable to create CorvCli.Velora COM object");
        return false;
    }
    CComPtr<IUnknown> credentialManager;
    CComPtr<IEFS> efs;
    if (FAILED(m_spScript->ObtainSSOObject(&credentialManager)) || !credentialManager ||
        FAILED(credentialManager.QueryInterface(&efs))) {
        MonitorErrorBox("Unable to obtain CorvCli.SSOCredMgr COM object");
        return false;
    }
    // The script object keeps the credential manager alive; the window keeps no reference.
    m_pEFS = efs;
    if (FAILED(m_spRequest.CoCreateInstance(CLSID_Request, nullptr, CLSCTX_ALL))) {
        MonitorErrorBox("Unable to create CorvCli.Request COM object");
        return false;
    }
    return true;
}

LRESULT CMainWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    if (!CreateClientObjects()) return -1;
    SetIcon(MonitorIcon(true), TRUE);
    SetIcon(MonitorIcon(false), FALSE);
    m_created = true;
    return 0;
}

LRESULT CMainWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
    m_dispatch.ending = true;
    // A window whose creation failed has run nothing that needs cleaning up, and must not delete
    // the request key files of the export directory.
    if (!m_created) return 0;
    m_created = false;
    MonitorProcess& monitor = TheMonitor();
    if (m_spScript && FAILED(m_spScript->DeleteZEPTempFiles(FALSE)))
        MonitorErrorBox("Unable to delete temporary files");

    // The exit-pipe thread waits for the exit event; the event is closed only once the thread is
    // gone, so that the handle it waits on never goes away under it.
    if (monitor.exitEvent) {
        SetEvent(monitor.exitEvent);
        if (!m_hExitPipeThread.IsValid() || WaitForThread(m_hExitPipeThread.Get(), 1000)) {
            CloseHandle(monitor.exitEvent);
            monitor.exitEvent = nullptr;
        } else {
            RzUtilsLog(8, "RzLaunch exit pipe thread did not end; its event is left open");
        }
    }

    if (m_updateTimer) KillTimer(m_updateTimer);
    if (m_sessionTimer) KillTimer(m_sessionTimer);
    if (m_heldExportTimer) KillTimer(m_heldExportTimer);
    m_updateTimer = m_sessionTimer = m_heldExportTimer = 0;
    if (m_pollTimer) {
        KillTimer(m_pollTimer);
        m_pollTimer = 0;
    } else if (m_pollThreadId) {
        InterlockedExchange(&monitor.pollThreadStop, 1);
        Sleep(900);
    }

    if (m_spScript && FAILED(m_spScript->DeleteNrXmlFiles(VARIANT_TRUE)))
        MonitorErrorBox("Unable to delete .nr.xml files");
    // Without its window the monitor can take no command any more, however the window went (a
    // WM_CLOSE from outside, say): the process ends too.
    PostQuitMessage(0);
    return 0;
}
