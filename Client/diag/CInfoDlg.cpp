/*
 * Builds the diagnostic report as one CRLF-separated string in m_strReport, then shows it in the
 * report control and serves the copy and close buttons. BuildReport empties the string and calls
 * the section helpers in a fixed order. Every helper writes through AppendLine, so separators fall
 * only between lines until BuildReport adds the final CR LF. BuildReport must fill m_systemInfo
 * before AppendSystemLines reads it. OnInitDialog builds the report once, and CopyToClipboard
 * hands that same string to the clipboard.
 */
#include "CInfoDlg.h"

#include "FileVersionText.h"
#include "ProcessorText.h"
#include "RzUtils.h"
#include "SystemInfoText.h"
#include "WindowsVersion.h"

namespace {

// Closes each section, right after the blank line that ends it.
const char kDashLine[] = "--------------------------------------------";

const char* OnOff(bool bOn) { return bOn ? "1 (On)" : "0 (Off)"; }

}  // namespace

// CComPtr holds its own reference to pInfo; a null pointer is kept and only leaves out the login
// server's version.
CInfoDlg::CInfoDlg(ICorvInfo* pInfo) : m_systemInfo(), m_spInfo(pInfo) {}

void CInfoDlg::AppendLine(const char* pszText) {
    // The separator goes before a line, never after it, so the text has no trailing CR LF until
    // BuildReport adds one. An empty line still adds the separator: "a" then "" gives "a\r\n".
    if (!m_strReport.IsEmpty()) m_strReport += "\r\n";
    if (pszText) m_strReport += pszText;
}

void CInfoDlg::BuildReport() {
    // Read once and passed to both sections whose lines depend on it.
    const char chProduct = RzUtilsGetDOVProductCode();
    // Must come before AppendSystemLines, which takes the processor count and architecture from
    // m_systemInfo.
    GetSystemInfo(&m_systemInfo);
    // Emptied so a second call starts over instead of appending to the old report.
    m_strReport.Empty();

    AppendLine("Corvanelink Management System Configuration Information");
    AppendLine("");
    AppendLine(kDashLine);
    AppendExportLines(chProduct);
    AppendLine("");
    AppendLine(kDashLine);
    AppendInstallationLines(chProduct);
    AppendLine("");
    AppendLine(kDashLine);

    AppendLine("OS Version Information");
    CStringA osName, osVersion;
    RzUtilsGetOSName(&osName, &osVersion);
    AppendLine("   Platform: " + osName);
    AppendLine("   Version:  " + osVersion);
    AppendLine("");
    AppendLine(kDashLine);

    AppendScriptHostLines();
    AppendSystemLines();
    // The closing CR LF that AppendLine never writes, so every line, the last one included, ends
    // in CR LF.
    m_strReport += "\r\n";

    // Without a window, as when built outside the dialog, the report stays only in m_strReport.
    if (!m_hWnd) return;
    ::SetDlgItemTextA(m_hWnd, IDC_REPORT, m_strReport);
    ::SendDlgItemMessageA(m_hWnd, IDC_REPORT, WM_VSCROLL, SB_TOP, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_REPORT, EM_SETSEL, 0, 0);
}

void CInfoDlg::AppendExportLines(char chProduct) {
    // For 'B' and 'H' the header gets its extra clause and the second path block is never shown.
    const bool bTolva = chProduct == 'B' || chProduct == 'H';
    CStringA line = "Management System Export Path";
    if (bTolva) line += " (also for Tolva export configuration)";
    line += ":";
    AppendLine(line);

    CStringA exportDir, expandedDir;
    // Read with the flag false and then true; the two forms are compared below.
    RzUtilsGetExportDir(&exportDir, false);
    RzUtilsGetExportDir(&expandedDir, true);
    AppendLine("   " + exportDir);
    // The folder the management system must be configured with, where a variable stands in it.
    if (!bTolva && chProduct != 'D' && chProduct != 'E' && expandedDir != exportDir) {
        AppendLine("Export Path for Management System Configuration:");
        // GetShortPathNameA returns 0 on failure, or the needed size when the buffer is too small.
        // In both cases the long form stays.
        if (chProduct == 'C') {
            char shortPath[MAX_PATH] = {};
            const DWORD n = GetShortPathNameA(expandedDir, shortPath, MAX_PATH);
            if (n > 0 && n < MAX_PATH) expandedDir = shortPath;
        }
        AppendLine("   " + expandedDir);
    }
    AppendLine("");

    AppendLine("Corvanelink Launch Command:");
    CStringA launchCommand;
    RzUtilsGetLaunchCommand(&launchCommand);
    AppendLine("   " + launchCommand);
}

void CInfoDlg::AppendInstallationLines(char chProduct) {
    AppendLine("Corvanelink Installation Information");
    CStringA value;
    RzUtilsGetInstalledVersion(&value, true);
    AppendLine("     CV Client Version: " + value);
    value.Empty();
    RzUtilsGetInstallDir(&value);
    AppendLine("     CV Install Dir: " + value);

    CStringA line = "     CV Product: ";
    // A zero code adds no character, leaving "CV Product:  (" with two spaces.
    if (chProduct) line += chProduct;
    line += " (";
    line += ProdCodeToProdName(chProduct);
    line += ")";
    AppendLine(line);

    value.Empty();
    RzUtilsGetCorvServerURL(&value);
    AppendLine("     CV Server: " + value);
    value.Empty();
    RzUtilsGetUpdateServer(&value);
    AppendLine("     CV Update Server: " + value);

    // A zero option leaves the line ending after the colon; only 'D' adds the server block.
    const char chOption = RzUtilsGetSSOOption();
    line = "     CV SSO Option: ";
    if (chOption) line += chOption;
    AppendLine(line);
    if (chOption == 'D') AppendKWServerLines();

    // Any nonzero value counts as on, e.g. 5 prints "1 (On)". The diary command line appears only
    // then.
    const bool bDiaryOn = GetCorvRegDWORDValue("DiaryOn", CORVREG_USER_THEN_MACHINE) != 0;
    AppendLine(CStringA("     CV Diary On/Off: ") + OnOff(bDiaryOn));
    if (bDiaryOn) {
        value.Empty();
        GetCorvRegStringValue("DiaryProgram", &value, CORVREG_USER_THEN_MACHINE);
        AppendLine("          Diary Command: " + value);
    }
    AppendLine(CStringA("     CV Auto Update On/Off: ") + OnOff(RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE)));
}

void CInfoDlg::AppendKWServerLines() {
    CStringA server;
    GetCorvRegStringValue("CVLMServer", &server, CORVREG_USER_THEN_MACHINE);
    AppendLine("          KW Server Name: " + server);
    CStringA line;
    // Cast to long to match %ld.
    line.Format("          KW Server Port: %ld", static_cast<long>(RzUtilsGetKWServerPort()));
    AppendLine(line);

    // Asks the login server; the dialog opens once it has answered (or failed).
    if (!m_spInfo) return;
    CComVariant version;
    // The version line is added only when the call succeeds and returns a nonempty BSTR. Any other
    // result leaves the block at name and port.
    if (FAILED(m_spInfo->get_KWServerInfo(CComBSTR(L"version"), &version)) || version.vt != VT_BSTR ||
        SysStringLen(version.bstrVal) == 0)
        return;
    AppendLine("          KW Server Version: " + CStringA(version.bstrVal));
}

void CInfoDlg::AppendScriptHostLines() {
    CStringA version;
    // When the version text cannot be read, the whole section, separator included, is left out.
    if (!GetFileVersionText(GetWScriptExePath(), &version)) return;
    AppendLine("WScript version: " + version);
    AppendLine("");
    AppendLine(kDashLine);
}

void CInfoDlg::AppendSystemLines() {
    AppendLine("System Information");
    AppendLine("     Computer Name: " + GetComputerNameText());
    AppendLine("     User Name: " + GetUserNameText());
    AppendLine("     System Directory: " + GetSystemDirectoryText());
    AppendLine("     Windows Directory: " + GetWindowsDirectoryText());
    AppendLine("     Temp Directory: " + GetTempPathText());

    // The extended form: the plain one stops at 2047 MB in a 32-bit process.
    MEMORYSTATUSEX memory = {};
    // dwLength must be set before the call.
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    AppendLine("     Physical Memory, MB (available/total): " + MemoryText(memory.ullAvailPhys, memory.ullTotalPhys));
    AppendLine("     Swap Memory, MB (available/total):     " +
               MemoryText(memory.ullAvailPageFile, memory.ullTotalPageFile));

    const char* ie = GetIEPath();
    // A null or empty path prints "[Empty]".
    AppendLine(CStringA("     Internet Explorer Path: ") + (ie && *ie ? ie : "[Empty]"));
    AppendLine("     Processor: " + ProcessorText(GetProcessorBrandString(), m_systemInfo));
    AppendLine("     Number of Processors: " + GetProcessorCountText(m_systemInfo));
}

LRESULT CInfoDlg::OnInitDialog(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& /*bHandled*/) {
    BuildReport();
    // From "&Copy to Clipboard", the first tab stop, to "C&lose".
    ::PostMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
    // TRUE lets the dialog manager place the initial focus, which the posted message then moves
    // on.
    return TRUE;
}

bool CInfoDlg::CopyToClipboard() {
    if (!OpenClipboard(m_hWnd)) return false;
    bool bCopied = false;
    if (EmptyClipboard()) {
        // One byte more than the length, so the terminating zero is copied too, as CF_TEXT needs.
        const SIZE_T cb = static_cast<SIZE_T>(m_strReport.GetLength()) + 1;
        if (HGLOBAL hText = GlobalAlloc(GMEM_MOVEABLE, cb)) {
            if (void* p = GlobalLock(hText)) {
                memcpy(p, m_strReport.GetString(), cb);
                GlobalUnlock(hText);
                // Counts as copied only when SetClipboardData returns a handle.
                bCopied = SetClipboardData(CF_TEXT, hText) != nullptr;
            }
            // The clipboard owns the block only once it has taken it.
            if (!bCopied) GlobalFree(hText);
        }
    }
    // Reached on every path once the clipboard is open.
    CloseClipboard();
    return bCopied;
}

LRESULT CInfoDlg::OnCopyToClipboard(WORD /*wNotifyCode*/, WORD /*wID*/, HWND /*hWndCtl*/, BOOL& /*bHandled*/) {
    // The result is not checked; the focus moves whether or not the copy succeeded.
    CopyToClipboard();
    // Straight to "C&lose", from the button and from the report (its mnemonic) alike.
    ::PostMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_CLOSE)), TRUE);
    return 0;
}

LRESULT CInfoDlg::OnClose(WORD /*wNotifyCode*/, WORD wID, HWND /*hWndCtl*/, BOOL& /*bHandled*/) {
    // The button's id becomes DoModal's return value.
    EndDialog(wID);
    return 0;
}
