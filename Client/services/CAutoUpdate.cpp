/*
 * Runs the update check on the caller's thread. UpdateFromServer checks the auto-update setting
 * and the configuration's Enable element, then compares the published update version with the
 * installed one and passes a newer one to UpdateStateFromServer. That step applies the remembered
 * postponed or declined state and checks write access, then takes g_updateRunning before
 * DoInstallDialog asks the user. On consent it posts WM_CLOSE to Internet Explorer frames and
 * starts UpdateThreadStart, which holds a module lock and the marker until UpdateThreadProc has
 * downloaded the update program and passed it to StartVerifiedProgram. Every path that takes the
 * marker and does not start the thread clears it again, and the thread clears it when it ends.
 */
#include "CAutoUpdate.h"

#include <atomic>

#include <atlbase.h>

#include "BareFileName.h"
#include "CatchAtBoundary.h"
#include "CUpgradeOptionDlg.h"
#include "CWarningDlg.h"
#include "ClientConfig.h"
#include "CorvCliResource.h"
#include "HttpHelpers.h"
#include "LaterDate.h"
#include "RzUtils.h"
#include "ScopedHandle.h"
#include "UpdateDialogIds.h"
#include "UpdateProgram.h"
#include "XmlHelpers.h"

namespace {

const CorvLogLevel kErrorLevel = 0x100;
const CorvLogLevel kThreadLevel = 0x30000100;
const CorvLogLevel kBrowserLevel = 0x30000010;

// Set from the offer of an update until its thread ends (or the offer is declined).
std::atomic<bool> g_updateRunning(false);

// "Enable" texts: a decimal number; text that is not one counts as on for the element.
bool ReadDecimal(const CStringA& text, long* pValue) {
    // Returns false and leaves *pValue untouched for empty text or for text with anything after
    // the digits, so callers preset their default. For example, " 1 " gives 1, while "1x" and "on"
    // give false.
    CStringA trimmed = text;
    trimmed.Trim();
    if (trimmed.IsEmpty()) return false;
    char* end = nullptr;
    long value = strtol(trimmed, &end, 10);
    if (!end || *end != '\0') return false;
    *pValue = value;
    return true;
}

// The file name part of a program path.
const wchar_t* FileNamePart(const wchar_t* path) {
    // Keeps the position after the last backslash or slash. A path with neither is returned whole,
    // and a path ending in a separator gives an empty name.
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    return name;
}

bool IsInternetExplorerProcess(DWORD processId) {
    // A process that cannot be opened, or whose image path cannot be read, counts as not Internet
    // Explorer, so its windows are left open.
    CScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.IsValid()) return false;
    wchar_t image[MAX_PATH * 2] = {};
    DWORD cch = ARRAYSIZE(image);
    if (!QueryFullProcessImageNameW(process.Get(), 0, image, &cch)) return false;
    return _wcsicmp(FileNamePart(image), L"IEXPLORE.EXE") == 0;
}

BOOL CALLBACK CloseIEFrame(HWND hWnd, LPARAM) {
    // A class name longer than the buffer is cut short by GetClassNameA and then fails the
    // comparison. Only an exact "IEFrame" passes.
    char className[16] = {};
    if (GetClassNameA(hWnd, className, sizeof className) && strcmp(className, "IEFrame") == 0) {
        DWORD processId = 0;
        GetWindowThreadProcessId(hWnd, &processId);
        // PostMessageA does not wait, so the browser may still be closing when the update thread
        // starts.
        if (IsInternetExplorerProcess(processId)) PostMessageA(hWnd, WM_CLOSE, 0, 0);
    }
    // TRUE keeps EnumWindows going over every remaining top-level window.
    return TRUE;
}

}  // namespace

bool CAutoUpdate::IsUpdateRunning() { return g_updateRunning; }

CStringA CAutoUpdate::UpdateCaption() {
    HINSTANCE resources = _AtlBaseModule.GetResourceInstance();
    CStringA product, update;
    // The product name resource depends on the product code: 'S' selects the SSO name.
    product.LoadString(resources, RzUtilsGetDOVProductCode() == 'S' ? IDS_SSO_PRODUCT_NAME : IDS_PRODUCT_NAME);
    update.LoadString(resources, IDS_UPDATE);
    return product + " " + update;
}

int CAutoUpdate::ShowBox(UINT nTextID, UINT uType) {
    CStringA text;
    text.LoadString(_AtlBaseModule.GetResourceInstance(), nTextID);
    return MessageBoxA(GetActiveWindow(), text, UpdateCaption(), uType);
}

const char* CAutoUpdate::EnableAttributeName(char chProduct, char chSSOOption) {
    // Product 'E' gets "DOVLumen" whatever its SSO option. Other products go by the SSO option: 0,
    // space or 'A' give "Standard", 'D' gives "Network", and anything else gives null.
    if (chProduct == 'E') return "DOVLumen";
    if (chSSOOption == 0 || chSSOOption == ' ' || chSSOOption == 'A') return "Standard";
    if (chSSOOption == 'D') return "Network";
    return nullptr;
}

void CAutoUpdate::UpdateFromServer(BOOL boolForceCheck) {
    // Only the low word is compared with VARIANT_TRUE (-1). A BOOL of 1 is therefore an unforced
    // check, while -1 or 0xFFFF forces it.
    const bool force = static_cast<SHORT>(LOWORD(boolForceCheck)) == VARIANT_TRUE;
    // A forced check ignores the user's auto-update setting. IsAutoUpdateEnabled shows its
    // messages only for a forced check.
    if (!force && !RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE)) return;
    if (!IsAutoUpdateEnabled(force)) return;

    CStringA latest;
    // A failed or empty version lookup ends the check silently, even when it is forced.
    if (FAILED(GetClientConfigVersion(CLIENTCONFIG_UPDATE, &latest)) || latest.IsEmpty()) return;
    const unsigned long long latestNumber = ParseVersionNumber(latest);
    if (latestNumber == 0) {
        // Not a version: nothing is offered, and the user is not told he is current either.
        RzUtilsLog(kErrorLevel, "CSSOScript::UpdateFromServer, the latest version is not a version number");
        return;
    }
    CStringA installed;
    // If the installed text also parses to 0, any valid latest version counts as newer.
    RzUtilsGetInstalledVersion(&installed, true);
    if (latestNumber > ParseVersionNumber(installed))
        UpdateStateFromServer(force, latest);
    else if (force)
        ShowBox(IDS_UPDATE_UP_TO_DATE, MB_OK | MB_ICONINFORMATION);
}

bool CAutoUpdate::IsAutoUpdateEnabled(bool bShowMessages) {
    CComPtr<IXMLDOMDocument> doc;
    CComPtr<IXMLDOMNode> enable;
    // The download result is not checked here. A missing document is handled below in the same way
    // as a missing Enable element.
    DownloadClientConfig(&doc, true);
    if (doc) doc->selectSingleNode(CComBSTR(L"//AutoUpdate/Enable"), &enable);
    // Without a configuration or an Enable element, the update counts as enabled: the problem is
    // logged, shown only when bShowMessages is set, and true is returned.
    if (!enable) {
        HINSTANCE resources = _AtlBaseModule.GetResourceInstance();
        CStringA message, server, notify;
        message.LoadString(resources, IDS_UPDATE_NO_CONFIG);
        notify.LoadString(resources, IDS_UPDATE_NOTIFY_ADMIN);
        RzUtilsGetUpdateServer(&server);
        message += server + ". " + notify;
        RzUtilsLog(kErrorLevel, "%s", message.GetString());
        if (bShowMessages) MessageBoxA(GetActiveWindow(), message, UpdateCaption(), MB_OK | MB_ICONWARNING);
        return true;
    }

    bool enabled = false;
    CComBSTR text;
    enable->get_text(&text);
    // Starts at 1 so that Enable text that is not a decimal number counts as on, because
    // ReadDecimal then leaves it unchanged.
    long value = 1;
    ReadDecimal(CStringA(text.m_str ? text.m_str : L""), &value);
    if (value != 0) {
        // When Enable is on, the installation's attribute alone decides. A null attribute name, a
        // missing attribute or non-decimal attribute text all leave enabled false. For example,
        // Enable "1" with Standard="0" is off, and with Standard="2" it is on.
        const char* attribute = EnableAttributeName(RzUtilsGetDOVProductCode(), RzUtilsGetSSOOption());
        CStringA attributeText;
        long attributeValue = 0;
        if (attribute && GetXmlAttributeValue(enable, attribute, &attributeText) == S_OK &&
            ReadDecimal(attributeText, &attributeValue))
            enabled = attributeValue != 0;
    }
    // Shown for every false result when messages are wanted, including Enable "0".
    if (!enabled && bShowMessages) ShowBox(IDS_UPDATE_NOT_AVAILABLE, MB_OK | MB_ICONINFORMATION);
    return enabled;
}

bool CAutoUpdate::IsLaterDatePassed() {
    CStringA text;
    GetCorvRegStringValue("LaterDate", &text, CORVREG_USER_THEN_MACHINE);
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    return IsLaterDateOver(text, now);
}

void CAutoUpdate::UpdateStateFromServer(bool bForce, const CStringA& latestVersion) {
    const UINT topBox = MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND;
    unsigned long state = RzUtilsGetUpdateState();
    // A postponement whose date has passed is cleared in the registry, and the check goes on as if
    // none were set. A postponement still running stops only unforced checks; a forced check goes
    // on with the state still AUTOUPD_POSTPONED.
    if (state == AUTOUPD_POSTPONED) {
        if (IsLaterDatePassed()) {
            RzUtilsSetUpdateState(AUTOUPD_NONE);
            RzUtilsSetLaterDate("");
            state = AUTOUPD_NONE;
        } else if (!bForce) {
            return;
        }
    }
    if (state == AUTOUPD_DISABLED) {
        // A declined update stays declined for unforced checks. A forced check asks first and
        // re-enables updates only on Yes.
        if (!bForce || ShowBox(IDS_UPDATE_ENABLE_AGAIN, MB_YESNO | topBox) != IDYES) return;
        RzUtilsSetUpdateState(AUTOUPD_NONE);
    }
    // This message is shown for forced and unforced checks alike, because installing needs write
    // access to HKLM and to the installation folder.
    if (!UserCanWriteHKLM() || !UserCanWriteInstallDir()) {
        ShowBox(IDS_UPDATE_ASK_ADMIN, MB_OK | topBox);
        return;
    }

    // The marker is taken before the offer, so that a second check meanwhile shows nothing.
    bool expected = false;
    // Test and set happen in one step, so two threads running the check cannot both reach the
    // dialog.
    if (!g_updateRunning.compare_exchange_strong(expected, true)) return;
    if (!DoInstallDialog(latestVersion)) {
        g_updateRunning = false;
        return;
    }
    // Browsers are closed only after consent and before the download thread starts.
    CloseAllIEbrowsers();
    // The thread keeps the module loaded while it runs code of it.
    if (_pAtlModule) _pAtlModule->Lock();
    HANDLE thread = CreateThread(nullptr, 0, UpdateThreadStart, nullptr, 0, nullptr);
    if (!thread) {
        RzUtilsLogError(GetLastError(), kErrorLevel, "CSSOScript::UpdateStateFromServer CreateThread()");
        // On failure, the module lock and the marker taken above are both given back, so a later
        // check can offer the update again.
        if (_pAtlModule) _pAtlModule->Unlock();
        g_updateRunning = false;
        return;
    }
    // Closing the handle does not stop the thread; nothing waits for it.
    CloseHandle(thread);
}

bool CAutoUpdate::DoInstallDialog(const CStringA& latestVersion) {
    // By its full path: never a riched20.dll of the current or the program's folder.
    char system[MAX_PATH] = {};
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // The system folder path must leave room for the 13 characters of "\riched20.dll" and a
    // terminator. Otherwise no library is loaded and the dialog is shown anyway. The library stays
    // loaded until both dialogs are done.
    HMODULE richEdit = length && length < MAX_PATH - 14 ? LoadLibraryA(CStringA(system) + "\\riched20.dll") : nullptr;

    bool install = false;
    CUpgradeOptionDlg dialog(RzUtilsGetDOVProductCode() == 'S', latestVersion);
    // Cleared so that the error logged after a failed DoModal comes from the dialog, not from an
    // earlier call.
    SetLastError(0);
    if (dialog.DoModal(GetActiveWindow()) == -1) {
        CStringA error;
        RzUtilsFormatErrorMsg(GetLastError(), &error);
        RzUtilsLog(kErrorLevel, "DoInstallDialog() CUpgradeOptionDlg::DoModal() failed; %s", error.GetString());
    } else {
        // Any choice other than these three leaves the update state unchanged and installs
        // nothing.
        switch (dialog.GetChoice()) {
        case CUpgradeOptionDlg::CHOICE_YES: {
            CWarningDlg warning;
            // Cancelling the warning resets the state to AUTOUPD_NONE rather than postponing, so
            // the next check offers the update again.
            if (warning.DoModal(GetActiveWindow()) == IDCANCEL)
                RzUtilsSetUpdateState(AUTOUPD_NONE);
            else
                install = true;
            break;
        }
        case CUpgradeOptionDlg::CHOICE_LATER: {
            SYSTEMTIME now = {};
            GetLocalTime(&now);
            // The date set here is one day ahead of now. IsLaterDatePassed clears it on the first
            // check after that day.
            RzUtilsSetLaterDate(FormatLaterDate(AddOneDay(now)));
            RzUtilsSetUpdateState(AUTOUPD_POSTPONED);
            break;
        }
        case CUpgradeOptionDlg::CHOICE_NO:
            RzUtilsSetUpdateState(AUTOUPD_DISABLED);
            break;
        }
    }
    if (richEdit) FreeLibrary(richEdit);
    return install;
}

void CAutoUpdate::CloseAllIEbrowsers() {
    EnumWindows(CloseIEFrame, 0);
    RzUtilsLog(kBrowserLevel, "CSSOScript::CloseAllIEbrowsers - exit normal");
}

DWORD WINAPI CAutoUpdate::UpdateThreadStart(LPVOID) {
    RzUtilsLog(kThreadLevel, "CSSOScript::UpdateThreadProc");
    // The state is reset only when COM starts. The marker and the module lock below are released
    // even when CoInitializeEx fails.
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        RzUtilsSetUpdateState(AUTOUPD_NONE);
        CatchAtBoundary("CAutoUpdate::UpdateThreadProc", [] { UpdateThreadProc(); });
        CoUninitialize();
    }
    g_updateRunning = false;
    if (_pAtlModule) _pAtlModule->Unlock();
    return 0;
}

void CAutoUpdate::UpdateThreadProc() {
    CStringA serverName, localName;
    {
        // The inner scope releases the XML document before the download begins.
        CComPtr<IXMLDOMDocument> doc;
        if (SUCCEEDED(DownloadClientConfig(&doc, true)) && doc) {
            GetUpdateProgramAttribute(doc, "ServerName", &serverName);
            GetUpdateProgramAttribute(doc, "LocalName", &localName);
        }
    }
    CStringA folder;
    RzUtilsGetInstallDir(&folder);
    // Both names must pass IsBareFileName, the local name with ".exe", so the downloaded file
    // lands directly in the installation folder.
    if (!IsBareFileName(serverName) || !IsBareFileName(localName, ".exe") || folder.IsEmpty()) {
        RzUtilsLog(kErrorLevel, "CSSOScript::UpdateThreadProc, no update program: the names are not plain file "
                                "names or the installation folder is unknown");
        return;
    }
    // Adds a trailing backslash if missing, so "C:\Prog" and "C:\Prog\" give the same localFile.
    if (folder.Right(1) != "\\") folder += "\\";
    const CStringA localFile = folder + localName;

    CStringA server, url;
    RzUtilsGetUpdateServer(&server);
    VerifyProtocolHTTPS(&server);
    // The URL is built with the HTTPS scheme on the client configuration folder, and "Download/"
    // plus the server name is appended to it.
    if (FAILED(GenerateURL(&url, URLSCHEME_HTTPS, CLIENT_CONFIG_FOLDER, server, 0, nullptr))) return;
    url += "Download/" + serverName;
    if (FAILED(InternetDownloadToFile(url, localFile))) {
        DeleteFileA(localFile);  // a partial file is never left to be started later
        return;
    }
    StartVerifiedProgram(localFile);
}
