// The client's automatic update. A check compares the latest version that the update server's
// client configuration file publishes with the installed one and, with the user's consent,
// closes the Internet Explorer windows, downloads the update program into the installation
// folder on an update thread, verifies its code signature and starts it. Postponing ("Later")
// and declining ("No") are remembered in "KelUpdateState" and "LaterDate".
//
// The check, its message boxes and both dialogs run on the caller's thread; at most one update
// runs per process (from the offer until the update thread ends).
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "MsxmlUuids.h"

class CAutoUpdate {
public:
    // The whole check. Forced only when the low 16 bits of boolForceCheck are VARIANT_TRUE; a
    // forced check also tells the user when there is nothing to do. Never fails.
    static void UpdateFromServer(BOOL boolForceCheck);

    // Whether an update of this process is being offered or downloaded and started.
    static bool IsUpdateRunning();

    // Posts WM_CLOSE to every top-level "IEFrame" window of an IEXPLORE.EXE process.
    static void CloseAllIEbrowsers();

    // Which "//AutoUpdate/Enable" attribute applies to this installation (product code and SSO
    // option); null when none does (automatic update disabled).
    static const char* EnableAttributeName(char chProduct, char chSSOOption);

private:
    static bool IsAutoUpdateEnabled(bool bShowMessages);
    static void UpdateStateFromServer(bool bForce, const CStringA& latestVersion);
    static bool IsLaterDatePassed();
    static bool DoInstallDialog(const CStringA& latestVersion);
    static DWORD WINAPI UpdateThreadStart(LPVOID);
    static void UpdateThreadProc();
    static CStringA UpdateCaption();
    static int ShowBox(UINT nTextID, UINT uType);
};
