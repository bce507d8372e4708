// CorvAtlTestServer.exe, a local server on the framework's exe module: its registration
// commands, activation through COM, calls across processes, and its end with the last object.
#include <atlbase.h>
#include <gtest/gtest.h>
#include <string>
#include "CorvAtlTestServer.h"
#include "RegistryProbe.h"
#include "TypeLibKey.h"

namespace {

// Drives a COM server that runs as its own executable. Tests run it with registration switches and
// check the machine-wide and per-user keys, then activate it through COM. They check calls, error
// records crossing the process boundary, one process serving several objects, and the process
// exiting once its last object is released. RunServer launches the executable and waits for its
// exit code. The fixture registers the server before each activation test and unregisters it
// after. A global environment initializes COM on the test thread.
const HRESULT kFailHr = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x202);
const wchar_t kClsidKey[] = L"CLSID\\{0FED8E82-C0CE-48E0-BDA4-2E87A9BFDD43}";
const wchar_t kLibId[] = L"{9684FAFE-316A-4CB4-9FD4-EE38EADB61A9}";

class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(S_OK, CoInitialize(nullptr)); }
    void TearDown() override { CoUninitialize(); }
};
::testing::Environment* const g_com = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// Widens the build path byte by byte, turns '/' into '\\', drops the last four characters and
// appends pszExtension. For example, with L".tlb" a path ending in Server.exe becomes one ending
// in Server.tlb.
std::wstring ServerPath(const wchar_t* pszExtension = L".exe") {
    std::string unix = CORV_ATLTESTSERVER_EXE;
    std::wstring path(unix.begin(), unix.end() - 4);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path + pszExtension;
}

// Runs the server with a command line and returns its exit code.
DWORD RunServer(const std::wstring& args) {
    // The path is quoted so that spaces keep it a single argument. CreateProcessW may modify the
    // command buffer, so it gets the writable string's storage.
    std::wstring cmd = L"\"" + ServerPath() + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // If the process cannot start, the Win32 error code is returned in place of an exit code, and
    // callers' checks against 0 then fail.
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return GetLastError();
    // The wait is capped at 60 seconds; a server still running after that reports STILL_ACTIVE as
    // its exit code.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(AtlLocalServer, RegistrationTokensWriteAndRemoveEveryKey) {
    const std::wstring clsid = kClsidKey;
    const std::wstring keys[] = {clsid,
                                 L"CorvAtl.TestServer",
                                 L"CorvAtl.TestServer.1",
                                 L"AppID\\{05AE5CC1-6F2D-493A-8F44-CE9A9A0B2458}",
                                 L"AppID\\CorvAtlTestServer.EXE",
                                 std::wstring(L"TypeLib\\") + kLibId,
                                 L"Interface\\{78A864ED-063F-4B68-A1FB-B75C25DE2F76}"};

    ASSERT_EQ(0u, RunServer(L"/regserver"));  // "-" or "/", any case
    for (const auto& key : keys) EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, key)) << "missing: HKCR\\" << key.c_str();
    // LocalServer32 holds exactly the executable path, with no quotes and no switches.
    EXPECT_EQ(ServerPath(), StringValue(HKEY_CLASSES_ROOT, clsid + L"\\LocalServer32"));
    EXPECT_EQ(L"{05AE5CC1-6F2D-493A-8F44-CE9A9A0B2458}", StringValue(HKEY_CLASSES_ROOT, clsid, L"AppID"));
    // The type library is the file beside the program.
    EXPECT_EQ(ServerPath(L".tlb"), StringValue(HKEY_CLASSES_ROOT, corvtest::TypeLibFileKey(std::wstring(kLibId))));

    ASSERT_EQ(0u, RunServer(L"-UnregServer"));
    for (const auto& key : keys) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << "left behind: HKCR\\" << key.c_str();
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID"));
}

TEST(AtlLocalServer, PerUserTokensUseTheUsersClasses) {
    const std::wstring userClsid = std::wstring(L"Software\\Classes\\") + kClsidKey;
    // Per-user registration writes the same entries under HKCU\\Software\\Classes; the server path
    // and the ProgID are checked there.
    ASSERT_EQ(0u, RunServer(L"-RegServerPerUser"));
    EXPECT_EQ(ServerPath(), StringValue(HKEY_CURRENT_USER, userClsid + L"\\LocalServer32"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CorvAtl.TestServer"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey));
    ASSERT_EQ(0u, RunServer(L"/unregserverperuser"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClsid));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CorvAtl.TestServer"));
    // Per-user unregistration also leaves no type library key behind.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + kLibId));
}

class AtlLocalServerRunning : public ::testing::Test {
protected:
    // Registered machine-wide before each test and unregistered after it, so COM activation can
    // find LocalServer32.
    void SetUp() override { ASSERT_EQ(0u, RunServer(L"-RegServer")); }
    void TearDown() override { EXPECT_EQ(0u, RunServer(L"-UnregServer")); }

    // Activates the server out of process only. A failure is recorded and a null pointer is
    // returned.
    static CComPtr<IAtlTestServer> Activate() {
        CComPtr<IAtlTestServer> p;
        EXPECT_EQ(S_OK, p.CoCreateInstance(CLSID_AtlTestServer, nullptr, CLSCTX_LOCAL_SERVER));
        return p;
    }
    // The server reports its own process id, which tells the client apart from the server and one
    // server instance from the next.
    static DWORD ServerProcessId(IAtlTestServer* p) {
        LONG pid = 0;
        EXPECT_EQ(S_OK, p->get_ProcessId(&pid));
        return static_cast<DWORD>(pid);
    }
};

TEST_F(AtlLocalServerRunning, ServesCallsAndEndsWithTheLastObject) {
    CComPtr<IAtlTestServer> first = Activate();
    ASSERT_TRUE(first);
    const DWORD pid = ServerProcessId(first);
    EXPECT_NE(GetCurrentProcessId(), pid);
    LONG sum = 0;
    EXPECT_EQ(S_OK, first->Add(20, 22, &sum));
    EXPECT_EQ(42, sum);

    // The error description crosses through IDispatch's exception record.
    CComQIPtr<IDispatch> disp(first);
    ASSERT_TRUE(disp);
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"Fail");
    ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    CComVariant arg(L"no agent here");
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    EXCEPINFO excep = {};
    EXPECT_EQ(DISP_E_EXCEPTION, disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &excep, nullptr));
    EXPECT_EQ(kFailHr, excep.scode);
    EXPECT_STREQ(L"no agent here", excep.bstrDescription);
    // The client owns these BSTRs, even though they were marshaled from the other process.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // The IDispatch reference is dropped so that only first and second keep the server alive
    // during the timing checks below.
    disp.Release();

    // One process serves every object (multiple use).
    CComPtr<IAtlTestServer> second = Activate();
    ASSERT_TRUE(second);
    EXPECT_EQ(pid, ServerProcessId(second));

    // The handle is opened before the releases, so the process can still be waited on after it
    // exits. SYNCHRONIZE allows the wait, and PROCESS_QUERY_INFORMATION allows reading the exit
    // code.
    HANDLE hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_TRUE(hProcess);
    first.Release();
    // second is still held, so the server must stay up through the 1.5-second wait.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(hProcess, 1500));
    second.Release();
    // Releasing the last object must end the server within 20 seconds, with exit code 0.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(hProcess, 20000));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(hProcess, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(hProcess);

    // A later client starts a new server.
    CComPtr<IAtlTestServer> later = Activate();
    ASSERT_TRUE(later);
    // A different process id shows that a fresh server process was started.
    EXPECT_NE(pid, ServerProcessId(later));
}

}  // namespace
