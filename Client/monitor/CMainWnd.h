// The export monitor's main window: never shown, found by its class and title, it takes command
// lines as WM_SETTEXT (8-bit text: the class is an ANSI class) and runs the monitor's timers. It
// hosts the CorvCli objects the commands use.
#pragma once

#include <windows.h>

#include <string>

#include <atlbase.h>
#include <atlstr.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "CorvCli.h"
#include "MainWndDispatchState.h"
#include "ScopedHandle.h"

typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CMainWndTraits;

class CMainWnd : public CWindowImpl<CMainWnd, CWindow, CMainWndTraits> {
public:
    WNDPROC GetWindowProc() override { return CatchingWindowProc<CMainWnd>; }
    DECLARE_WND_CLASS_EX("CORVExportMonitor", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

    BEGIN_MSG_MAP(CMainWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    END_MSG_MAP()

    CMainWnd() = default;
    ~CMainWnd() override = default;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Creates the hidden window (no parent, default position and size, never shown); null when
    // WM_CREATE refused it.
    HWND CreateMonitorWindow();

    // ---- start-up and clean-up (CMainWnd.cpp) ----
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // The script object, its credential manager and the request object; false (after its box)
    // when one cannot be had.
    bool CreateClientObjects();

    // ---- command channel (CMainWndCommands.cpp) ----
    LRESULT OnSetText(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Runs one command line; false when the monitor is to end.
    bool ProcessCommandLine(const char* pszLine);
    // The option token at run->index ("-wp V", "-webparam V"): the number of tokens it uses.
    size_t ParseDashOption(MonitorLineRun* run);
    // Queues what the line collected (a poll when it names no file) and clears it.
    void EnqueueExport(MonitorLineRun* run);
    // The polling tick's export: an empty set, so the request object polls the export directory.
    void EnqueueExport();
    // Hands one export (empty: a poll) to the request object; true when it was queued.
    bool RequestExport(const std::string& file, const std::string& urlParameters);
    bool EnsureSSODatabase();
    bool CreateSSODatabase(bool bForced);
    void QuickLink();
    void ResetPasswordDatabase();
    // Starts the exit-pipe thread (m_hExitPipeThread, m_exitPipeThreadId).
    void StartExitPipeMonitor();
    static DWORD WINAPI ExitPipeThreadProc(LPVOID pWindow);

    // ---- timers (CMainWndTimers.cpp) ----
    void CreateTimers();
    LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    void CheckForUpdates(bool bForced);
    static DWORD WINAPI ExportPollThreadProc(LPVOID pWindow);

protected:
    CComPtr<ISSOScript> m_spScript;
    IEFS* m_pEFS = nullptr;  // borrowed from the script object, valid while it lives
    CComPtr<IRequest> m_spRequest;
    // Timer ids as the system returned them; 0 when not created.
    UINT_PTR m_updateTimer = 0;
    UINT_PTR m_pollTimer = 0;
    UINT_PTR m_sessionTimer = 0;
    UINT_PTR m_heldExportTimer = 0;  // only while a named export waits for its writer
    DWORD m_pollThreadId = 0;  // the polling thread that replaces a polling timer, if any
    DWORD m_exitPipeThreadId = 0;
    CScopedHandle m_hExitPipeThread;  // waited for (up to 1 s) before the exit event is closed
    bool m_created = false;  // WM_CREATE succeeded: only then does WM_DESTROY clean up

    // ---- command and timer state of the dispatcher ----
    friend class CMainWndCommandSet;
    MainWndDispatchState m_dispatch;
    // Destroys the window and ends the message loop, or, inside a tick, once the tick returns.
    void EndMonitor();
    void OnExportPollTick();
    void OnUpdateTick();
    void OnSessionTick();
    // A named export its writer still held: remembered and retried on the held-export timer.
    void HoldExport(const std::string& file, const std::string& urlParameters);
    void OnHeldExportTick();
    void SetSessionTimer(unsigned long periodMs);
};
