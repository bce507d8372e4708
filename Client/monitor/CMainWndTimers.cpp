// The window's timers: export polling, the update and clean-up tick, the session check with its
// login-expiry warning, and the retries of named exports that their writer still held.
#include "CMainWnd.h"

#include "BuiltInLogin.h"
#include "CLoginExpireDlg.h"
#include "DownloadedUpdateProgram.h"
#include "HeldExports.h"
#include "MonitorErrorBox.h"
#include "MonitorLink.h"
#include "MonitorOwnSender.h"
#include "MonitorProcess.h"
#include "MonitorTimerIds.h"
#include "RzUtils.h"
#include "SessionTickPlan.h"
#include "UpdateCheckInterval.h"

namespace {

// Period of the export poll, whether it runs as the window timer or as the fallback thread's
// sleep.
const UINT kPollPeriodMs = 800;
// 4 * 60 * 60 * 1000 = 14,400,000 ms, four hours. Each tick still asks IsUpdateCheckDue before it
// contacts the server.
const UINT kUpdatePeriodMs = 4 * 60 * 60 * 1000;
// Ten minutes (600,000 ms) until the first session check. Later periods come from the tick's plan
// or from the seconds the session has left.
const UINT kFirstSessionPeriodMs = 10 * 60 * 1000;
const DWORD kWin9xPollDelayMs = 2000;
// Because the thread is created with STACK_SIZE_PARAM_IS_A_RESERVATION, this 16 KB is reserved,
// not committed.
const SIZE_T kSmallStack = 16 * 1024;
const CorvLogLevel kTimerLogLevel = 0x30000008;
const CorvLogLevel kErrorLogLevel = 8;

// The time as FILETIME ticks; 0 for the zero date that no check has set yet.
ULONGLONG TicksOf(const SYSTEMTIME& time) {
    FILETIME ticks;
    // Both the zero date and a date that SystemTimeToFileTime rejects give 0.
    if (time.wYear == 0 || !SystemTimeToFileTime(&time, &ticks)) return 0;
    // The high and low halves are joined into one 64-bit count of 100 ns intervals, the form
    // IsUpdateCheckDue is given.
    return (static_cast<ULONGLONG>(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime;
}

// Only the SSO options 'A' and 'D' arm the session timer in CreateTimers.
bool IsSessionOption(char option) { return option == 'A' || option == 'D'; }

}  // namespace

// The poll timer exists only when polling is enabled. If SetTimer fails, a thread sends the same
// poll as a command line every 800 ms, and the user is told only when both fail. The thread's
// handle is closed at once, since the thread is stopped through pollThreadStop. The update timer
// is always requested; the session timer is requested only for options 'A' and 'D'.
void CMainWnd::CreateTimers() {
    MonitorProcess& monitor = TheMonitor();
    if (monitor.pollingEnabled) {
        m_pollTimer = SetTimer(IDT_EXPORT_POLL, kPollPeriodMs);
        if (!m_pollTimer) {
            RzUtilsLogError(GetLastError(), kErrorLogLevel, "RzLaunch Export Polling Timer Creation");
            HANDLE thread = CreateThread(nullptr, kSmallStack, ExportPollThreadProc, m_hWnd,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, &m_pollThreadId);
            if (thread) {
                CloseHandle(thread);
            } else {
                RzUtilsLogError(GetLastError(), kErrorLogLevel, "RzLaunch Export Polling Thread Creation");
                MonitorErrorBox(
                    "Unable to create polling timer or thread for exports. Please contact Corvanelink support.");
            }
        }
    }
    m_updateTimer = SetTimer(IDT_UPDATE_CHECK, kUpdatePeriodMs);
    if (IsSessionOption(RzUtilsGetSSOOption())) m_sessionTimer = SetTimer(IDT_LOGIN_EXPIRY, kFirstSessionPeriodMs);
}

// Ticks can nest because a tick's dialog runs its own message loop. tickDepth counts the ticks on
// the stack, so an end of the monitor requested inside one waits until the outermost tick returns.
// Unknown timer ids are ignored.
LRESULT CMainWnd::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
    ++m_dispatch.tickDepth;
    if (wParam == IDT_EXPORT_POLL)
        OnExportPollTick();
    else if (wParam == IDT_UPDATE_CHECK)
        OnUpdateTick();
    else if (wParam == IDT_LOGIN_EXPIRY)
        OnSessionTick();
    else if (wParam == IDT_HELD_EXPORT)
        OnHeldExportTick();
    --m_dispatch.tickDepth;
    // A line that ended the monitor while a tick's dialog was open takes effect now.
    if (m_dispatch.tickDepth == 0 && m_dispatch.endRequested) {
        m_dispatch.endRequested = false;
        EndMonitor();
    }
    return 0;
}

void CMainWnd::OnExportPollTick() {
    MonitorProcess& monitor = TheMonitor();
    // The guard lives on the monitor object, so a poll tick that arrives while another poll is
    // still running is dropped, not queued.
    if (monitor.pollingGuard) return;
    monitor.pollingGuard = true;
    // When is98 is set, the window thread sleeps 2 s before every poll and handles no other
    // message meanwhile.
    if (monitor.is98) Sleep(kWin9xPollDelayMs);
    EnqueueExport();
    monitor.pollingGuard = false;
}

// The retry timer is started only when none is running. A file that is already held keeps its
// first time (see Add), so repeated lines do not extend its ten minutes.
void CMainWnd::HoldExport(const std::string& file, const std::string& urlParameters) {
    RzUtilsLog(kTimerLogLevel, "RzLaunch export file '%s' is held by another program; retried until it is free",
               file.c_str());
    m_dispatch.heldExports.Add(file, urlParameters, GetTickCount());
    if (!m_heldExportTimer) m_heldExportTimer = SetTimer(IDT_HELD_EXPORT, HeldExports::kRetryPeriodMs);
}

void CMainWnd::OnHeldExportTick() {
    // This flag stops a tick from re-entering while RequestExport runs. It is cleared only after
    // the list and the timer are settled.
    if (m_dispatch.retryingHeldExports) return;
    m_dispatch.retryingHeldExports = true;
    m_dispatch.heldExports.Retry(GetTickCount(), [this](const HeldExports::Export& held) {
        // A file that is gone was taken (by a poll, say) or set aside: nothing to retry.
        if (!NamedExportExists(held.file)) return HeldExports::Outcome::Gone;
        return RequestExport(held.file, held.urlParameters) ? HeldExports::Outcome::Queued
                                                            : HeldExports::Outcome::StillHeld;
    });
    // The timer stops once nothing waits, and its id is zeroed so that the next HoldExport starts
    // it again.
    if (m_dispatch.heldExports.Empty() && m_heldExportTimer) {
        KillTimer(m_heldExportTimer);
        m_heldExportTimer = 0;
    }
    m_dispatch.retryingHeldExports = false;
}

// Clean-up runs first, then an unforced update check. With no script object, the .nr.xml step
// shows the same error box as a failed delete.
void CMainWnd::OnUpdateTick() {
    DeleteDownloadedUpdateProgram();
    if (!m_spScript || FAILED(m_spScript->DeleteNrXmlFiles(0)))
        MonitorErrorBox("Unable to delete .nr.xml files");
    CheckForUpdates(false);
}

void CMainWnd::SetSessionTimer(unsigned long periodMs) {
    // The old timer is killed before the new one is set, so m_sessionTimer always holds the timer
    // that is running.
    if (m_sessionTimer) KillTimer(m_sessionTimer);
    m_sessionTimer = SetTimer(IDT_LOGIN_EXPIRY, periodMs);
    RzUtilsLog(kTimerLogLevel, "RzLaunch session timer set to %lu ms", periodMs);
}

// Reads the seconds the session has left (0 when there is no session object or the call fails),
// and PlanSessionTick then decides whether to close an open warning, rearm the timer and show a
// new warning. The warning's handle is shared through TheMonitor().loginExpireDialog. The dialog
// fills it in, and a later tick that closes the dialog sets it to null, which is how the code
// after DoModal tells the two endings apart.
void CMainWnd::OnSessionTick() {
    long remaining = 0;
    if (!m_pEFS || FAILED(m_pEFS->SSOSessionTimeRemaining(&remaining))) remaining = 0;
    RzUtilsLog(kTimerLogLevel, "RzLaunch session check: %ld seconds remain", remaining);
    HWND& warning = TheMonitor().loginExpireDialog;
    const SessionTickPlan plan = PlanSessionTick(remaining, warning != nullptr);
    if (plan.closeWarning) {
        OutputDebugStringA("Closing login expiration warning dialog\n");
        ::PostMessageA(warning, WM_SYSCOMMAND, SC_CLOSE, 0);
        warning = nullptr;
    }
    // Without rearm, the timer keeps firing at its current period.
    if (!plan.rearm) return;
    // The timer is rearmed before the modal dialog so that ticks still arrive while it is open and
    // can close it.
    SetSessionTimer(plan.periodMs);
    if (!plan.showWarning) return;

    CLoginExpireDlg dialog(&warning);
    const INT_PTR answer = dialog.DoModal(::GetActiveWindow());
    // A warning that a later tick closed belongs to a session that has ended: its handle is taken
    // with the reserved code, since an ordinary Resume would prompt for a new login.
    const bool closedByTick = warning == nullptr;
    // Cleared in both cases so that the next tick sees no open warning.
    warning = nullptr;
    long session = 0;
    if (closedByTick)
        m_pEFS->Resume(CComBSTR(kReservedResumeCode), &session);
    else
        m_pEFS->Resume(CComBSTR(L""), &session);
    // The session that Resume returned is logged out when a tick closed the warning or the user
    // did not choose OK.
    if ((closedByTick || answer != IDOK) && session != 0) m_pEFS->SSOLogOut(session);
    // The next check comes when the session is due to expire, using the seconds read before the
    // dialog: 300 s left gives a period of 300,000 ms.
    SetSessionTimer(static_cast<unsigned long>(remaining) * 1000UL);
}

// Replies before doing any work so that a SendMessage caller is released. Unless forced, it
// returns when IsUpdateCheckDue says no check is due. It records the local time of the check
// afterwards, even when there is no script object.
void CMainWnd::CheckForUpdates(bool bForced) {
    // The sender of the line does not wait for the update's dialogs.
    if (InSendMessage()) ReplyMessage(MONITOR_ACK);
    SYSTEMTIME& last = TheMonitor().lastUpdateCheck;
    if (!bForced && !IsUpdateCheckDue(TicksOf(last), LocalTimeTicks())) return;
    // Passes VARIANT_TRUE (-1) for a forced check and 0 otherwise.
    if (m_spScript) m_spScript->UpdateFromServer(bForced ? VARIANT_TRUE : 0);
    GetLocalTime(&last);
}

// Runs when the poll timer could not be made. Every 800 ms it sends the window the line
// "pollexport", marked as the monitor's own, so the poll runs on the window's thread. SendMessage
// blocks until the line is handled, so polls cannot pile up. InterlockedCompareExchange with equal
// operands is an atomic read of the stop flag. The flag is checked again after each sleep, so a
// stop during the sleep sends nothing more.
DWORD WINAPI CMainWnd::ExportPollThreadProc(LPVOID pWindow) {
    const HWND window = static_cast<HWND>(pWindow);
    volatile LONG& stop = TheMonitor().pollThreadStop;
    while (!InterlockedCompareExchange(&stop, 0, 0)) {
        Sleep(kPollPeriodMs);
        if (InterlockedCompareExchange(&stop, 0, 0)) break;
        ::SendMessageA(window, WM_SETTEXT, kMonitorOwnThreadLine, reinterpret_cast<LPARAM>("pollexport"));
    }
    return 0;
}
