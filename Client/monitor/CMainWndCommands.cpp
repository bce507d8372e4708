// Command lines that reach the window: the channel (WM_SETTEXT and the exit pipe), the lines that
// wait for the one running, and the commands of the keyword table.
#include "CMainWnd.h"

#include <string>

#include "BuiltInLogin.h"
#include "CatchAtBoundary.h"
#include "CredentialExportPath.h"
#include "DownloadedUpdateProgram.h"
#include "ExitPipe.h"
#include "HeldExports.h"
#include "LoginPrompts.h"
#include "MonitorCommandLine.h"
#include "MonitorDispatcher.h"
#include "MonitorErrorBox.h"
#include "MonitorLink.h"
#include "MonitorMutex.h"
#include "MonitorOwnSender.h"
#include "MonitorProcess.h"
#include "MonitorTimerIds.h"
#include "PathUtils.h"
#include "RemoveUserConfiguration.h"
#include "RzUtils.h"

namespace {

const char kLauncherCaption[] = "Corvanelink Launcher";
const CorvLogLevel kCommandLogLevel = 0x30000008;
const CorvLogLevel kErrorLogLevel = 8;

CStringA DatabasePath() { return TheMonitor().appDataDir + "KelSSO.DAT"; }
// Where a conversion keeps the older store; opening the store finishes a conversion from it when
// the database is missing or holds no master login.
CStringA PreconvertPath() { return TheMonitor().appDataDir + "KelSSO.PRECONVERT"; }

bool IsExistingFile(const char* pszPath) {
    const DWORD attributes = GetFileAttributesA(pszPath);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A BSTR that may hold a password: wiped before it is freed.
class WipedBstr {
public:
    WipedBstr() = default;
    ~WipedBstr() {
        if (m_bstr) SecureZeroMemory(m_bstr, SysStringByteLen(m_bstr));
        SysFreeString(m_bstr);
    }
    WipedBstr(const WipedBstr&) = delete;
    WipedBstr& operator=(const WipedBstr&) = delete;
    BSTR* operator&() { return &m_bstr; }
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr = nullptr;
};

}  // namespace

// The keyword table's commands, carried out by the window.
class CMainWndCommandSet : public MonitorCommands {
public:
    explicit CMainWndCommandSet(CMainWnd* pWnd) : m_wnd(*pWnd) {}

    char ProductCode() override { return TheMonitor().productCode; }

    void ConvertOlderStore() override {
        CMonitorMutex conversion(TheMonitor().appDataDir, kConversionMutexSuffix);
        if (IsExistingFile(DatabasePath()) && m_wnd.m_pEFS) m_wnd.m_pEFS->ConvertToESE();
    }

    void DeleteRequestFiles() override {
        if (!m_wnd.m_spScript || FAILED(m_wnd.m_spScript->DeleteNrXmlFiles(VARIANT_TRUE)))
            MonitorErrorBox("Unable to delete .nr.xml files");
    }

    void Uninstall() override {
        // The sender learns at once that this monitor will not finish the line for it: it ends
        // this monitor and runs the line itself, which ends in the same state.
        if (InSendMessage()) ReplyMessage(0);
        RemoveUserConfiguration();
    }

    void ResetPasswordDatabase() override { m_wnd.ResetPasswordDatabase(); }

    void CloseSession() override {
        if (!m_wnd.m_pEFS) return;
        long session = 0;
        if (SUCCEEDED(m_wnd.m_pEFS->Resume(CComBSTR(kReservedResumeCode), &session)) && session != 0)
            m_wnd.m_pEFS->SSOLogOut(session);
    }

    bool EnsureSSODatabase() override { return m_wnd.EnsureSSODatabase(); }

    void Configure() override {
        if (!m_wnd.m_pEFS || FAILED(m_wnd.m_pEFS->Configure())) MonitorErrorBox("Unable to activate configuration");
    }

    void QuickLink() override { m_wnd.QuickLink(); }

    void PostSessionCheck() override { m_wnd.PostMessage(WM_TIMER, IDT_LOGIN_EXPIRY, 0); }

    void DeleteDownloadedUpdateProgram() override { ::DeleteDownloadedUpdateProgram(); }

    void ExportSSO(const std::string& file) override {
        // The export holds every credential in clear: only to a full path on a local fixed drive.
        if (!IsCredentialExportPathAllowed(file.c_str())) {
            RzUtilsLog(kErrorLogLevel, "Credential export to '%s' refused: not a full path on a local fixed drive",
                       file.c_str());
            return;
        }
        CComQIPtr<IEFSPriv> priv(m_wnd.m_pEFS);
        if (priv) priv->PrivExportSSODBToFile(CComBSTR(file.c_str()));
    }

    void ImportSSO(const std::string& file) override {
        CComQIPtr<IEFSPriv> priv(m_wnd.m_pEFS);
        if (!priv) return;
        CComBSTR errorText;
        priv->PrivImportSSODBFromFile(CComBSTR(file.c_str()), &errorText);
        if (errorText.Length() == 0) return;
        CStringA message;
        message.Format("Invalid SSO Import file '%ls'\n%ls", static_cast<const wchar_t*>(CComBSTR(file.c_str())),
                       static_cast<const wchar_t*>(errorText));
        MonitorErrorBox(message);
    }

    ConversionResult ConvertDesktopClient() override {
        CComPtr<IJDXConvert> converter;
        if (FAILED(converter.CoCreateInstance(CLSID_JDXConvert, nullptr, CLSCTX_ALL))) return CONVERTER_NOT_CREATED;
        JDXCONVERTERRORCODE code = JDXCONVERT_OK;
        return converter->ConvertDesktopClient(m_wnd.m_pEFS, &code) == S_OK ? CONVERTED : CONVERSION_FAILED;
    }

    void CheckForUpdates(bool forced) override { m_wnd.CheckForUpdates(forced); }

    void EnqueueExport(MonitorLineRun* run) override { m_wnd.EnqueueExport(run); }

    size_t ParseDashOption(MonitorLineRun* run) override { return m_wnd.ParseDashOption(run); }

private:
    CMainWnd& m_wnd;
};

LRESULT CMainWnd::OnSetText(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    const std::string line = NormalizeMonitorCommand(reinterpret_cast<const char*>(lParam));
    RzUtilsLog(kCommandLogLevel, "RzLaunch Main Wnd received: %s", line.c_str());
    if (m_dispatch.ending) {
        // The window is being destroyed (its clean-up waits for the pipe thread and takes sent
        // lines meanwhile): nothing more can be carried out, so the sender is not told it was.
        RzUtilsLog(kErrorLogLevel, "RzLaunch is ending; line not taken: %s", line.c_str());
        return 0;
    }
    if (m_dispatch.lineRunning) {
        // Another process's "shutdown" or "uninstall" is refused, so that its sender ends this
        // monitor and carries the request out itself; the monitor's own threads always wait.
        if (wParam != kMonitorOwnThreadLine && InSendMessage() && MonitorCommandEndsMonitor(line)) return 0;
        m_dispatch.waitingLines.Push(line);
        return MONITOR_ACK;
    }
    m_dispatch.lineRunning = true;
    bool keepRunning = ProcessCommandLine(line.c_str());
    // Every waiting line was answered MONITOR_ACK, so each one runs, also after a line that ends
    // the monitor: the monitor ends once none is left.
    std::string next;
    while (m_dispatch.waitingLines.Pop(&next))
        if (!ProcessCommandLine(next.c_str())) keepRunning = false;
    m_dispatch.lineRunning = false;
    if (!keepRunning) EndMonitor();
    return MONITOR_ACK;
}

void CMainWnd::EndMonitor() {
    // A tick's dialog runs a nested message loop: the end waits until the tick has returned.
    if (m_dispatch.tickDepth > 0) {
        m_dispatch.endRequested = true;
        return;
    }
    if (IsWindow()) DestroyWindow();
    PostQuitMessage(0);
}

bool CMainWnd::ProcessCommandLine(const char* pszLine) {
    CMainWndCommandSet commands(this);
    return RunMonitorCommandLine(pszLine ? pszLine : "", &commands);
}

size_t CMainWnd::ParseDashOption(MonitorLineRun* run) { return ParseMonitorDashOption(run); }

void CMainWnd::EnqueueExport() {
    MonitorLineRun empty;
    EnqueueExport(&empty);
}

void CMainWnd::EnqueueExport(MonitorLineRun* run) {
    // A named export that is still in its place was not taken because its writer holds it: it
    // is handed over only this once, so the window retries it until the writer lets it go.
    if (!RequestExport(run->exportFile, run->urlParameters) && NamedExportExists(run->exportFile))
        HoldExport(run->exportFile, run->urlParameters);
    run->ClearExport();
}

bool CMainWnd::RequestExport(const std::string& file, const std::string& urlParameters) {
    if (!m_spRequest) return false;
    CComVariant parameters;
    if (!urlParameters.empty()) {
        parameters.vt = VT_BSTR;
        parameters.bstrVal = CComBSTR(urlParameters.c_str()).Detach();
    }
    CComBSTR key;
    m_spRequest->EnqueueRequest(CComBSTR(file.c_str()), parameters, &key);
    return key.Length() > 0;
}

bool CMainWnd::EnsureSSODatabase() {
    const char option = RzUtilsGetSSOOption();
    if (TheMonitor().productCode == 'E' || option != 'A') return true;
    if (IsExistingFile(DatabasePath()) || IsExistingFile(PreconvertPath())) return true;
    return CreateSSODatabase(false);
}

bool CMainWnd::CreateSSODatabase(bool /*bForced*/) {
    if (RzUtilsGetSSOOption() == 'D' || !m_pEFS) return false;
    // The person may take longer to choose a master login than a later instance or the option
    // program waits for the answer, and a sender left waiting takes the monitor for hung.
    if (InSendMessage()) ReplyMessage(MONITOR_ACK);
    WipedBstr userName, password;
    if (!PromptAndCreateSSODB(m_pEFS, &userName, &password, nullptr, true, nullptr)) return false;
    long session = 0;
    m_pEFS->SSOLogin(userName, password, &session);
    m_pEFS->DisconnectESE();
    return true;
}

void CMainWnd::QuickLink() {
    CStringA product = ProdCodeToProdName(TheMonitor().productCode);
    product.MakeLower();
    if (!m_pEFS || FAILED(m_pEFS->QuickLink(CComBSTR(product)))) MonitorErrorBox("Unable to perform quicklink");
}

void CMainWnd::ResetPasswordDatabase() {
    if (InSendMessage()) ReplyMessage(MONITOR_ACK);
    if (MessageBoxA(nullptr,
                    "This will completely reset the Corvanelink password database.\n"
                    "When this operation completes you will need to re-enter all\n"
                    "of your Corvanelink carrier user names and passwords.\n"
                    "Are you sure you want to proceed?",
                    kLauncherCaption, MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
        MessageBoxA(nullptr, "Reset of master user and password has been cancelled", kLauncherCaption,
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (m_pEFS) {
        long session = 0;
        if (SUCCEEDED(m_pEFS->Resume(CComBSTR(kReservedResumeCode), &session)) && session != 0)
            m_pEFS->SSOLogOut(session);
        m_pEFS->SSOClose();
    }
    auto failed = [](DWORD error) {
        CStringA reason;
        RzUtilsFormatErrorMsg(error, &reason);
        CStringA message("Unable to reset user id and password;");
        message += reason;
        message += "\nPlease contact your administrator or support staff.";
        MonitorErrorBox(message);
    };
    // The older file of a conversion is set aside (never deleted), or the new store would be
    // filled from it again.
    const CStringA preconvert = PreconvertPath();
    if (IsExistingFile(preconvert) && SetFileAside(preconvert, "reset").IsEmpty()) {
        failed(GetLastError());
        return;
    }
    const CStringA database = DatabasePath();
    if (!DeleteFileA(database) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        failed(GetLastError());
        return;
    }
    MessageBoxA(nullptr,
                "The Corvanelink master user and password has been reset.\n"
                "You will now need to reconfigure your\n"
                "Corvanelink carrier user names and passwords",
                kLauncherCaption, MB_OK | MB_ICONINFORMATION);
    if (CreateSSODatabase(true) && m_pEFS && FAILED(m_pEFS->Configure()))
        MonitorErrorBox("Unable to activate configuration");
}

void CMainWnd::StartExitPipeMonitor() {
    if (m_spScript && FAILED(m_spScript->ValidateDiaryProgram()))
        RzUtilsLog(kErrorLogLevel, "Unable to validate diary");
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 16 * 1024, ExitPipeThreadProc, m_hWnd, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 &threadId);
    if (!thread) {
        MonitorErrorBox("Unable to create exit pipe monitor thread.");
        return;
    }
    m_hExitPipeThread.Reset(thread);
    m_exitPipeThreadId = threadId;
}

DWORD WINAPI CMainWnd::ExitPipeThreadProc(LPVOID pWindow) {
    CatchAtBoundary("CMainWnd::ExitPipeThreadProc",
                    [&] { ServeExitPipe(static_cast<HWND>(pWindow), TheMonitor().exitEvent); });
    return 0;
}
