// The demo's protected caller: this program imports the ieframe.dll stand-in beside it, which
// answers "yes" to Internet Explorer's protected-mode question, so the credential manager it makes
// by ProgID works through the user's CorvUser.exe. It stores a carrier site there, shows both
// process ids, and lets cscript, a normal process, read the site back. The profile's store and
// the configuration are put back afterwards.
#include <windows.h>
#include <objbase.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <atlbase.h>

#include "CorvCli.h"
#include "SavedValue.h"
#include "TestProcess.h"

extern "C" HRESULT WINAPI IEIsProtectedModeProcess(BOOL* pbResult);  // imported from the stand-in beside us

namespace {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";
const wchar_t kSiteKey[] = L"demo-carrier";

// Flushes after each line so these lines stay in order with the cscript output printed later.
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::printf("[agent] ");
    std::vprintf(format, args);
    std::printf("\n");
    std::fflush(stdout);
    va_end(args);
}

// Returns the first pid in the list from ProcessesNamed, or 0 when no CorvUser.exe runs.
DWORD CorvUserProcess() {
    const std::vector<DWORD> ids = corvtest::ProcessesNamed("CorvUser.exe");
    return ids.empty() ? 0 : ids.front();
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    // Keeps the trailing backslash so a file name can be appended directly; a path without any
    // backslash gives npos + 1 = 0 and so an empty folder.
    return s.substr(0, s.rfind('\\') + 1);
}

// The profile's credential database, put aside for the demo and back afterwards.
class StoreAside {
public:
    StoreAside() {
        char folder[MAX_PATH] = {};
        ExpandEnvironmentStringsA("%APPDATA%\\DOV Services\\Corvanelink\\KelSSO.DAT", folder, MAX_PATH);
        m_store = folder;
        // m_had is false when the move fails, for example when the profile has no database yet;
        // the destructor then has nothing to restore.
        m_had = MoveFileExA(m_store.c_str(), (m_store + ".demo-aside").c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    ~StoreAside() {
        // Deletes whatever the demo wrote, then moves the original back only if it was put aside.
        DeleteFileA(m_store.c_str());
        if (m_had) MoveFileExA((m_store + ".demo-aside").c_str(), m_store.c_str(), MOVEFILE_REPLACE_EXISTING);
    }

private:
    std::string m_store;
    bool m_had = false;
};

int Run() {
    CLSID clsid = {};
    CComPtr<IEFS> efs;
    HRESULT hr = CLSIDFromProgID(L"CorvCli.SSOCredMgr", &clsid);
    // Either a failed ProgID lookup or a failed in-process creation ends the demo with 1.
    if (SUCCEEDED(hr)) hr = efs.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) {
        Say("the credential manager could not be made: 0x%08lx", static_cast<unsigned long>(hr));
        return 1;
    }
    // When the query fails, priv is null, agentMode stays VARIANT_FALSE and the line prints "no".
    CComQIPtr<IEFSPriv> priv(efs);
    VARIANT_BOOL agentMode = VARIANT_FALSE;
    if (priv) priv->PrivIsAgentMode(&agentMode);
    Say("this process (pid %lu) is a protected caller; its credential manager works through an agent: %s",
        GetCurrentProcessId(), agentMode == VARIANT_TRUE ? "yes" : "no");
    Say("CorvUser.exe, started by COM for it, runs as pid %lu", CorvUserProcess());

    long session = 0;
    efs->Resume(CComBSTR(L""), &session);
    long status = -1;
    const CComBSTR password(L"Demo-site-pw1");
    efs->SSOWriteSiteInfo(CComBSTR(kSiteKey), CComBSTR(L"agency-demo"), password, password, CComBSTR(L"4711"),
                          CComBSTR(L"stored from a protected caller"), &status);
    Say("session %ld; site '%ls' stored through CorvUser (pid %lu): status %ld", session, kSiteKey,
        CorvUserProcess(), status);
    // A session of 0 or a nonzero write status counts as failure; this return skips the logout.
    if (session == 0 || status != 0) return 1;

    const std::string script = ProgramFolder() + "agent-demo.js";
    // The script makes its own credential manager in cscript and reads back the site just written
    // under key "demo-carrier".
    std::ofstream(script) << "var efs = new ActiveXObject(\"CorvCli.SSOCredMgr\");\n"
                          << "var session = efs.Resume(\"\");\n"
                          << "var site = efs.SSOGetSiteHandle(session, \"demo-carrier\");\n"
                          << "WScript.Echo(\"[agent] cscript, a normal process, reads the site back: user name '\" +\n"
                          << "    efs.SSOGetUserName(session, site) + \"', comment '\" + efs.SSOGetComment(session, site) + \"'\");\n";
    std::string output;
    // The script's output is printed before the script and its ".out" file are removed; a nonzero
    // exit code or a timeout makes the demo return 1.
    const DWORD code = corvtest::RunCscript(script, "", &output, 60000);
    std::fputs(output.c_str(), stdout);
    DeleteFileA(script.c_str());
    DeleteFileA((script + ".out").c_str());
    efs->SSOLogOut(session);
    return code == 0 ? 0 : 1;
}

}  // namespace

int main() {
    SetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", "yes");
    BOOL isProtected = FALSE;
    if (IEIsProtectedModeProcess(&isProtected) != S_OK || !isProtected) {
        Say("the ieframe.dll stand-in beside the program does not answer");
        return 1;
    }
    // The inner scope runs the destructors of StoreAside and SavedValue before CoUninitialize, so
    // the store and the option are put back before COM ends.
    CoInitialize(nullptr);
    int result;
    {
        StoreAside store;
        corvbench::SavedValue option(HKEY_CURRENT_USER, kConfigKey, "SSOOption", std::string());
        result = Run();
    }
    CoUninitialize();
    return result;
}
