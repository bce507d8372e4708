// iexplore.exe, the Internet Explorer stand-in of the tests (see Settings.h and the README).
//   iexplore.exe [URL]                 a browser window showing URL (about:blank without one)
//   iexplore.exe -Embedding            the local server of "InternetExplorer.Application"
//   iexplore.exe -frameonly            a frame window without a tab
//   iexplore.exe -join HWND [URL]      a tab of this process in the frame window HWND
//   iexplore.exe -RegServer | -UnregServer | -FixtureSetup | -FixtureCleanup
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ComObject.h"
#include "Journal.h"
#include "Registration.h"
#include "Settings.h"
#include "StandInGuids.h"
#include "TabWindows.h"

// From the ieframe.dll stand-in beside the program: importing it (and calling it) loads it, so the
// client's objects that a page creates here take this process for Protected-Mode Internet Explorer
// when CORV_IEFRAME_PROTECTED says so.
extern "C" HRESULT WINAPI IEIsProtectedModeProcess(BOOL* pbResult);

namespace {

DWORD g_classCookie = 0;

// The setting Protected becomes the stand-in ieframe.dll's answer, unless the environment chose one.
void ApplyProtectedSetting(const std::wstring& setting) {
    if (setting.empty() || GetEnvironmentVariableW(L"CORV_IEFRAME_PROTECTED", nullptr, 0) > 0) return;
    SetEnvironmentVariableW(L"CORV_IEFRAME_PROTECTED", setting.c_str());
}

// "protected=yes", "protected=no", "protected=0x80004005" (a failure) or "protected=unknown" when
// Wine's own ieframe.dll was loaded instead of the stand-in (no DLL override): it lacks the
// function, and calling its missing export would start the debugger.
std::string ProtectedAnswer() {
    HMODULE ieframe = GetModuleHandleW(L"ieframe.dll");
    if (!ieframe || !GetProcAddress(ieframe, "IEIsProtectedModeProcess")) return "protected=unknown";
    BOOL answer = FALSE;
    HRESULT hr = IEIsProtectedModeProcess(&answer);
    if (FAILED(hr)) {
        char text[32] = {};
        snprintf(text, sizeof(text), "protected=0x%08lx", static_cast<unsigned long>(hr));
        return text;
    }
    return answer ? "protected=yes" : "protected=no";
}

// A browser of this process in a new frame window.
StandInBrowser* OpenBrowserWindow(int show) {
    HWND frameTab = nullptr;
    HWND frame = CreateFrameWindow(&frameTab);
    if (!frame) return nullptr;
    auto* browser = new StandInBrowser(nullptr, std::wstring());
    CreateTab(frame, frameTab, browser);
    ShowWindow(frame, show);
    browser->put_Visible(show == SW_HIDE ? VARIANT_FALSE : VARIANT_TRUE);
    return browser;
}

// One browser per process, as Internet Explorer's local server gives: the class object goes
// after the first creation, so the next one starts another process.
class StandInFactory : public ComObject, public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return Query(riid, ppv, {{&IID_IClassFactory, static_cast<IClassFactory*>(this)}});
    }
    COMOBJECT_IUNKNOWN
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (m_used) return CO_E_SERVER_STOPPING;
        m_used = true;
        CoRevokeClassObject(g_classCookie);
        StandInBrowser* browser = OpenBrowserWindow(SW_HIDE);
        if (!browser) return E_OUTOFMEMORY;
        browser->Go(L"about:blank", std::string(), std::wstring(), false);
        HRESULT hr = browser->QueryInterface(riid, ppv);
        browser->ReleaseObject();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    bool m_used = false;
};

bool StartTabProcess(HWND frame, const std::wstring& url) {
    std::wstring command = L"\"" + OwnPath() + L"\" -join " + std::to_wstring(reinterpret_cast<UINT_PTR>(frame));
    if (!url.empty()) command += L" \"" + url + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(OwnPath().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

int Run(const std::vector<std::wstring>& args, int show) {
    bool embedding = false, frameOnly = false;
    HWND joinFrame = nullptr;
    std::wstring url;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (_wcsicmp(a.c_str(), L"-Embedding") == 0 || _wcsicmp(a.c_str(), L"/Embedding") == 0) embedding = true;
        else if (_wcsicmp(a.c_str(), L"-frameonly") == 0) frameOnly = true;
        else if (_wcsicmp(a.c_str(), L"-join") == 0 && i + 1 < args.size())
            joinFrame = reinterpret_cast<HWND>(static_cast<UINT_PTR>(wcstoull(args[++i].c_str(), nullptr, 10)));
        else if (url.empty()) url = a;
    }
    const Settings settings = Settings::Read();
    g_proxyPort = settings.proxyPort;
    OpenJournal(settings.journalPath);
    if (FAILED(OleInitialize(nullptr))) return 1;
    RegisterStandInClasses();
    std::wstring how = embedding ? L"embedding" : frameOnly ? L"frameonly" : joinFrame ? L"join" : settings.mode;
    Journal("start", how);
    ApplyProtectedSetting(settings.protectedMode);
    Journal(ProtectedAnswer().c_str());

    StandInFactory* factory = nullptr;
    if (embedding) {
        factory = new StandInFactory();
        CoRegisterClassObject(CLSID_IEStandIn, static_cast<IClassFactory*>(factory), CLSCTX_LOCAL_SERVER,
                              REGCLS_MULTIPLEUSE, &g_classCookie);
    } else if (joinFrame) {
        HWND frameTab = FindWindowExW(joinFrame, nullptr, L"Frame Tab", nullptr);
        if (!frameTab) return 2;
        auto* browser = new StandInBrowser(nullptr, std::wstring());
        CreateTab(joinFrame, frameTab, browser);
        browser->Go(url.empty() ? L"about:blank" : url, std::string(), std::wstring(), false);
        browser->ReleaseObject();
    } else if (frameOnly || settings.mode == L"childtab") {
        HWND frameTab = nullptr;
        HWND frame = CreateFrameWindow(&frameTab);
        if (!frame) return 2;
        ShowWindow(frame, show);
        if (!frameOnly && !StartTabProcess(frame, url)) return 3;
    } else {
        StandInBrowser* browser = OpenBrowserWindow(show);
        if (!browser) return 2;
        browser->Go(url.empty() ? L"about:blank" : url, std::string(), std::wstring(), false);
        browser->ReleaseObject();
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (factory) factory->ReleaseObject();
    Journal("exit");
    // The process ends here without OleUninitialize. A client lets the browser go right after
    // Quit (KelIEBase does), so the last call this thread answered may still be leaving when the
    // apartment would be torn down, and Wine's teardown can then wait for it for ever
    // (docs/PLATFORM.md): the stand-in stayed, holding its prefix. Nothing of the apartment
    // outlives the process.
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int show) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args(argv, argv + count);
    LocalFree(argv);
    if (args.size() > 1) {
        const wchar_t* verb = args[1].c_str();
        if (verb[0] == L'-' || verb[0] == L'/') {
            if (_wcsicmp(verb + 1, L"RegServer") == 0) return RegisterStandIn() ? 0 : 1;
            if (_wcsicmp(verb + 1, L"UnregServer") == 0) return UnregisterStandIn() ? 0 : 1;
            if (_wcsicmp(verb + 1, L"FixtureSetup") == 0) return SetUpFixture() ? 0 : 1;
            if (_wcsicmp(verb + 1, L"FixtureCleanup") == 0) return CleanUpFixture() ? 0 : 1;
        }
    }
    return Run(args, show);
}
