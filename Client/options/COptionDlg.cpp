/*
 * Shows the client's options in a dialog and saves them. OnInitDialog fills the fields from the
 * configuration and makes them read-only by product code ('E' locks everything) and single-sign-on
 * option (only 'D' edits the server). The radio handlers keep m_bLogging, m_bAutoUpdate and
 * m_bDiary current. Save checks the fields, plans the writes against the machine's values, stops
 * the export monitor, writes, and starts the monitor again from the launch command. The connection
 * test runs Save under s_bTestMode and then asks a COM object for the server's version.
 */
#include "COptionDlg.h"

#include <stdio.h>
#include <stdlib.h>

#include <climits>
#include <vector>

#include "LaunchCommand.h"
#include "OptionTable.h"
#include "RzUtils.h"
#include "ShutdownExportMonitor.h"

namespace {

// This is the level under which failures of this dialog are passed to RzUtilsLog.
const CorvLogLevel kLogError = 0x00000008;

const char kOptionsCaption[] = "Corvanelink Options";
const char kErrorCaption[] = "Corvanelink Configuration Error";
const char kTestCaption[] = "Corvanelink Password Server Connection Test";

const char kServerRequired[] =
    "The Network configuration requires the host name or for pre 4.0 Servers, the IP Address of the login server.";
const char kTestServerRequired[] =
    "The Network configuration requires the host name or for pre 4.0 Servers, the IP Address or hostname of the "
    "login server.";
const char kPortRange[] = "Please enter a server port between 0 and 65535.";
const char kMinutesRange[] = "Please enter a timeout value between 20 minutes and 600 minutes (10 hours)";
const char kSecondsRange[] = "Please enter a timeout value greater than 10 seconds ";
const char kDaysRange[] = "Please enter a inactive days lockout value greater than 14 days";
const char kLogFileRequired[] = "Please enter the client log file path and filename (for example, C:\\Rz\\CorvCli.log)";
const char kNotSaved[] = "The settings could not be saved.";
const char kSaveComplete[] = "Save Complete";
const char kTestQuestion[] =
    "This connectivity test will only work for Corvanelink Password Server version 4.2.9 or better, if you are "
    "running on an older server please click 'No' at this time and refer to the Password Server install manual for "
    "client testing procedures.  Update your Corvanelink Settings and run the connectivity test?";
const char kTestWait[] = "This may take a few minutes, please wait until you see the test results displayed.";
const char kTestSucceeded[] = "Connection Test Successful!";
const char kTestFailed[] = "Connection Test Failed!  Please contact your system administrator.";

// A field's text as a signed integer: optional blanks, an optional sign and decimal digits that
// fit an int. Anything else holds no number.
bool ParseNumber(const CStringA& text, int* pValue) {
    // Worked cases: " -2147483648 " reads as INT_MIN, "2147483648" is refused after the loop, and
    // "12a", "+" and "" are refused. The in-loop bound stops the long long from overflowing on
    // long digit strings. *pValue is left untouched whenever the result is false.
    CStringA trimmed = text;
    trimmed.Trim();
    const char* p = trimmed.GetString();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!*p) return false;
    long long value = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    *pValue = static_cast<int>(value);
    return true;
}

// A field that holds no number reads as 0.
int NumberOrZero(const CStringA& text) {
    int value = 0;
    return ParseNumber(text, &value) ? value : 0;
}

CStringA NumberText(long value) {
    CStringA text;
    text.Format("%ld", value);
    return text;
}

}  // namespace

// The flag is shared by every dialog. While true, Save neither confirms nor closes, so the
// connection test can continue after it.
bool COptionDlg::s_bTestMode = false;

LRESULT COptionDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    m_chSSOOption = RzUtilsGetSSOOption();
    m_chProductCode = RzUtilsGetDOVProductCode();
    // Product 'E' makes every edit field read-only and skips Save's range checks.
    m_bReadOnlyAll = m_chProductCode == 'E';

    CStringA version;
    RzUtilsGetInstalledVersion(&version, true);
    // The title changes only when an installed version was found.
    if (!version.IsEmpty()) SetWindowText("Corvanelink Management Options, Version " + version);

    m_bLogging = RzUtilsGetLogOption() != 0;
    CheckDlgButton(m_bLogging ? IDC_LOGGING_ON : IDC_LOGGING_OFF, BST_CHECKED);
    CStringA logFile;
    RzUtilsGetLogFile(&logFile);
    if (!logFile.IsEmpty()) SetDlgItemText(IDC_LOG_FILE, logFile);
    SetReadOnly(IDC_LOG_FILE, !m_bLogging);

    // The server fields are filled only when they can be edited; otherwise they stay empty and
    // read-only, and the test button is disabled.
    if (m_bReadOnlyAll || m_chSSOOption != 'D') {
        EnableItem(IDC_TEST_SERVER, false);
        SetReadOnly(IDC_SERVER, true);
        SetReadOnly(IDC_SERVER_PORT, true);
    } else {
        CStringA server;
        GetCorvRegStringValue("CVLMServer", &server, CORVREG_USER_THEN_MACHINE);
        SetDlgItemText(IDC_SERVER, server);
        CStringA port;
        port.Format("%lu", RzUtilsGetKWServerPort());
        SetDlgItemText(IDC_SERVER_PORT, port);
        EnableItem(IDC_TEST_SERVER, true);
    }

    m_bAutoUpdate = RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE);
    CheckDlgButton(m_bAutoUpdate ? IDC_AUTOUPDATE_ON : IDC_AUTOUPDATE_OFF, BST_CHECKED);

    if (m_bReadOnlyAll) {
        EnableItem(IDC_DIARY_ON, false);
        EnableItem(IDC_DIARY_OFF, false);
    } else if (m_chProductCode == 'A' || m_chProductCode == 'B' || m_chProductCode == 'H') {
        m_bDiary = GetCorvRegDWORDValue("DiaryOn", CORVREG_USER_THEN_MACHINE) != 0;
        CheckDlgButton(m_bDiary ? IDC_DIARY_ON : IDC_DIARY_OFF, BST_CHECKED);
    } else {
        EnableItem(IDC_DIARY_ON, false);
        EnableItem(IDC_DIARY_OFF, false);
    }

    if (!m_bReadOnlyAll) {
        SetDlgItemText(IDC_MINUTES, NumberText(static_cast<long>(RzUtilsGetTimeoutMinutes(CORVREG_USER_THEN_MACHINE))));
        SetDlgItemText(IDC_SECONDS, NumberText(static_cast<long>(RzUtilsGetFailedLoginLockoutSeconds())));
        SetDlgItemText(IDC_DAYS, NumberText(static_cast<long>(RzUtilsGetInactiveDaysLockout())));
    } else {
        SetReadOnly(IDC_MINUTES, true);
        SetReadOnly(IDC_SECONDS, true);
        SetReadOnly(IDC_DAYS, true);
    }
    // TRUE lets the dialog manager give focus to the first control.
    return TRUE;
}

LRESULT COptionDlg::OnLoggingRadio(WORD, WORD, HWND, BOOL&) {
    m_bLogging = IsDlgButtonChecked(IDC_LOGGING_ON) == BST_CHECKED;
    SetReadOnly(IDC_LOG_FILE, !m_bLogging);
    // When logging is turned on with no file, CorvCli.log in the export directory is proposed,
    // appended directly to the folder text. An existing entry is kept.
    if (m_bLogging && TrimmedText(IDC_LOG_FILE).IsEmpty()) {
        CStringA folder;
        RzUtilsGetExportDir(&folder, true);
        if (!folder.IsEmpty()) SetDlgItemText(IDC_LOG_FILE, folder + "CorvCli.log");
    }
    return 0;
}

LRESULT COptionDlg::OnAutoUpdateRadio(WORD, WORD, HWND, BOOL&) {
    m_bAutoUpdate = IsDlgButtonChecked(IDC_AUTOUPDATE_ON) == BST_CHECKED;
    return 0;
}

LRESULT COptionDlg::OnDiaryRadio(WORD, WORD, HWND, BOOL&) {
    m_bDiary = IsDlgButtonChecked(IDC_DIARY_ON) == BST_CHECKED;
    return 0;
}

LRESULT COptionDlg::OnSave(WORD, WORD wID, HWND, BOOL&) {
    Save(wID);
    return 0;
}

// The checks stop at the first refused field, which gets the message and the focus. Server, port
// and range checks apply only when editable, while the log file is required whenever logging is
// on. The result is false when a field was refused or writing failed.
bool COptionDlg::Save(WORD wID) {
    const bool bServer = m_chSSOOption == 'D';
    OptionEntries entries;
    entries.logging = m_bLogging;
    entries.logFile = TrimmedText(IDC_LOG_FILE);
    // Example: "abc" or an empty field gives 0, which the minutes check refuses as below 20.
    entries.minutes = NumberOrZero(TrimmedText(IDC_MINUTES));
    entries.seconds = NumberOrZero(TrimmedText(IDC_SECONDS));
    entries.days = NumberOrZero(TrimmedText(IDC_DAYS));
    entries.autoUpdate = m_bAutoUpdate;
    entries.diary = m_bDiary;
    entries.server = TrimmedText(IDC_SERVER);

    if (!m_bReadOnlyAll) {
        if (bServer && entries.server.IsEmpty()) {
            RefuseField(IDC_SERVER, kServerRequired);
            return false;
        }
        // An empty port is 0; anything but a number from 0 to 65535 would be saved as 0 or garbage.
        const CStringA port = TrimmedText(IDC_SERVER_PORT);
        // An empty port skips this check. "70000", "-1" and "8o" are refused; "65535" passes.
        if (!port.IsEmpty() && (!ParseNumber(port, &entries.port) || entries.port < 0 || entries.port > 65535)) {
            RefuseField(IDC_SERVER_PORT, kPortRange);
            return false;
        }
        // The bounds are inclusive: 20 and 600 pass, 19 and 601 are refused.
        if (entries.minutes < 20 || entries.minutes > 600) {
            RefuseField(IDC_MINUTES, kMinutesRange);
            return false;
        }
        if (entries.seconds < 10) {
            RefuseField(IDC_SECONDS, kSecondsRange);
            return false;
        }
        if (entries.days < 15) {
            RefuseField(IDC_DAYS, kDaysRange);
            return false;
        }
    }
    if (entries.logging && entries.logFile.IsEmpty()) {
        RefuseField(IDC_LOG_FILE, kLogFileRequired);
        return false;
    }

    // The argument is true only when the server fields were editable and in use.
    const MachineValues machine = ReadMachineValues(bServer && !m_bReadOnlyAll);
    const std::vector<OptionWrite> writes = PlanOptionWrites(entries, machine, m_bReadOnlyAll, bServer);
    // The monitor is stopped before anything is written and started again afterwards, even when
    // writing failed.
    ShutdownExportMonitor();
    const long rc = ApplyOptionWrites(writes);
    StartRzLaunch();

    if (rc != ERROR_SUCCESS) {
        CStringA message;
        // The error code is formatted into text for both the log and the box.
        RzUtilsFormatErrorMsg(static_cast<unsigned long>(rc), &message);
        RzUtilsLog(kLogError, "COptionDlg::OnSave writing the settings failed;%s", message.GetString());
        const CStringA text = CStringA(kNotSaved) + "\n" + message;
        ::MessageBoxA(m_hWnd, text, kErrorCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    // In test mode no confirmation appears and the dialog stays open, so the caller can continue.
    if (!s_bTestMode) {
        ::MessageBoxA(m_hWnd, kSaveComplete, kOptionsCaption, MB_OK);
        EndDialog(wID);
    }
    return true;
}

LRESULT COptionDlg::OnTestServerConnection(WORD, WORD, HWND, BOOL&) {
    // An empty server field ends the test before COM is touched.
    if (TrimmedText(IDC_SERVER).IsEmpty()) {
        RefuseField(IDC_SERVER, kTestServerRequired);
        return 0;
    }
    // CoUninitialize runs only when this call succeeded, which includes S_FALSE, so the counts
    // stay balanced.
    const HRESULT hrInit = CoInitialize(nullptr);
    // Any object left from an earlier test is dropped first. When creation fails the pointer stays
    // empty and the test reports failure.
    m_spCorvInfo.Release();
    m_spCorvInfo.CoCreateInstance(CLSID_CorvInfo, nullptr, CLSCTX_ALL);
    if (::MessageBoxA(m_hWnd, kTestQuestion, kTestCaption, MB_YESNO) == IDYES) {
        s_bTestMode = true;
        try {
            // A save that was refused or could not write ends the test after its own message.
            if (Save(IDOK)) {
                ::MessageBoxA(m_hWnd, kTestWait, kTestCaption, MB_OK);
                bool bSucceeded = false;
                if (m_spCorvInfo) {
                    CComBSTR name(L"version");
                    CComVariant value;
                    // Success needs the call to succeed and return a non-empty string for
                    // "version".
                    const HRESULT hr = m_spCorvInfo->get_KWServerInfo(name, &value);
                    bSucceeded = SUCCEEDED(hr) && value.vt == VT_BSTR && SysStringLen(value.bstrVal) > 0;
                }
                ::MessageBoxA(m_hWnd, bSucceeded ? kTestSucceeded : kTestFailed, kTestCaption, MB_OK);
            }
        } catch (...) {
        }
        // Exceptions are swallowed above, so the flag is always reset here.
        s_bTestMode = false;
    }
    m_spCorvInfo.Release();
    if (SUCCEEDED(hrInit)) CoUninitialize();
    return 0;
}

void COptionDlg::StartRzLaunch() {
    const LaunchCommand launch = ReadLaunchCommand();
    // Without a configured program nothing is started.
    if (launch.program.IsEmpty()) return;
    // The command line begins with the program, quoted, so that the monitor reads only the
    // arguments as its own command line.
    CStringA commandLine = "\"" + launch.program + "\"";
    if (!launch.arguments.IsEmpty()) commandLine += " " + launch.arguments;
    // CreateProcessA may modify the command line it is given, so it gets a writable, terminated
    // copy.
    std::vector<char> buffer(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(launch.program, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        CStringA message;
        RzUtilsFormatErrorMsg(GetLastError(), &message);
        RzUtilsLog(kLogError, "COptionDlg::StartRzLaunch CreateProcess failed;%s", message.GetString());
        return;
    }
    // Both handles are closed at once; the monitor is not waited for. A start failure is only
    // logged, and Save still reports the save itself.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

void COptionDlg::RefuseField(int nID, const char* pszMessage) {
    ::MessageBoxA(m_hWnd, pszMessage, kErrorCaption, MB_OK | MB_ICONERROR);
    GotoDlgCtrl(GetDlgItem(nID));
}

// Zero length leaves the text empty. Otherwise the buffer holds length + 1 characters for the
// terminator before the text is trimmed.
CStringA COptionDlg::TrimmedText(int nID) {
    CStringA text;
    HWND hItem = GetDlgItem(nID);
    const int length = ::GetWindowTextLengthA(hItem);
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        ::GetWindowTextA(hItem, buffer.data(), length + 1);
        text = buffer.data();
    }
    text.Trim();
    return text;
}

void COptionDlg::SetReadOnly(int nID, bool bReadOnly) { SendDlgItemMessage(nID, EM_SETREADONLY, bReadOnly, 0); }

void COptionDlg::EnableItem(int nID, bool bEnable) { ::EnableWindow(GetDlgItem(nID), bEnable); }
