// The merged proxy/stub, on CorvCliProbe.dll (built as CorvCli.dll is, with one dual interface):
// registration points the interface at the server's own proxy/stub in place of the universal
// marshaller, a call between apartments goes through it, the server stays loaded while proxies
// or stubs live, and unregistration removes every key again.
#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <string>

#include "ChildProcess.h"
#include "CorvCliGuids.h"
#include "CorvCliProbe.h"
#include "CorvCliProbeGuids.h"
#include "RegistryKeys.h"
#include "TestFolder.h"
#include "TypeLibKey.h"

namespace {

using corvtest::KeyExists;
using corvtest::StringOf;

std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; text && *text; ++text) s += static_cast<char>(*text);
    return s;
}

const std::string kLibId = Narrow(CORVCLI_GUID_TEXT(CORVCLIPROBE_LIBID));
const std::string kAppId = Narrow(CORVCLI_GUID_TEXT(CORVCLIPROBE_APPID));
const std::string kIid = Narrow(CORVCLI_GUID_TEXT(CORVCLIPROBE_IID_ICorvCliProbe));
const std::string kProxyStubClsid = Narrow(CORVCLI_GUID_TEXT(CORVCLIPROBE_PSFACTORY));

std::string ProbeDll() { return corvtest::ProgramFolder() + "\\CorvCliProbe.dll"; }

// The object behind the proxy, living in the test's main apartment.
class CProbe : public ICorvCliProbe {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_ICorvCliProbe) return E_NOINTERFACE;
        *ppv = static_cast<ICorvCliProbe*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }  // lives on the test's stack
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Echo(BSTR text, BSTR* pResult) override {
        std::wstring reply = std::wstring(text ? text : L"") + L" back";
        *pResult = SysAllocString(reply.c_str());
        return *pResult ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP ThreadId(long* pId) override {
        *pId = static_cast<long>(GetCurrentThreadId());
        return S_OK;
    }
    ULONG Refs() const { return m_refs; }

private:
    std::atomic<ULONG> m_refs{0};
};

typedef HRESULT(WINAPI* CanUnloadNowFn)();

// What the client thread saw.
struct ClientRun {
    IStream* stream = nullptr;
    HRESULT unmarshal = E_FAIL;
    HRESULT echo = E_FAIL;
    std::string reply;
    DWORD callThread = 0;
    DWORD clientThread = 0;
    HMODULE server = nullptr;      // the probe DLL, kept loaded for the test
    HRESULT unloadWhileProxy = E_FAIL;
};

DWORD WINAPI ClientThread(void* pv) {
    ClientRun& run = *static_cast<ClientRun*>(pv);
    run.clientThread = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ICorvCliProbe* proxy = nullptr;
    run.unmarshal = CoGetInterfaceAndReleaseStream(run.stream, IID_ICorvCliProbe, reinterpret_cast<void**>(&proxy));
    if (SUCCEEDED(run.unmarshal)) {
        BSTR reply = nullptr;
        BSTR text = SysAllocString(L"hello");
        run.echo = proxy->Echo(text, &reply);
        run.reply = Narrow(reply);
        SysFreeString(reply);
        SysFreeString(text);
        long id = 0;
        if (SUCCEEDED(proxy->ThreadId(&id))) run.callThread = static_cast<DWORD>(id);
        run.server = LoadLibraryA(ProbeDll().c_str());
        if (run.server) {
            auto canUnload = reinterpret_cast<CanUnloadNowFn>(
                reinterpret_cast<void*>(GetProcAddress(run.server, "DllCanUnloadNow")));
            if (canUnload) run.unloadWhileProxy = canUnload();
        }
        proxy->Release();
    }
    CoUninitialize();
    return 0;
}

// Serves the apartment's calls until the handle is signalled.
void PumpUntil(HANDLE handle, DWORD timeoutMs) {
    DWORD end = GetTickCount() + timeoutMs;
    for (;;) {
        DWORD now = GetTickCount();
        if (static_cast<LONG>(end - now) <= 0) return;
        DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, end - now, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
}

class MergedProxyStub : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(corvtest::RunRegsvr32(ProbeDll()), 0u); }
    void TearDown() override { corvtest::RunRegsvr32(ProbeDll(), true); }
};

TEST_F(MergedProxyStub, RegistrationPointsTheInterfaceAtTheServer) {
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "Interface\\" + kIid + "\\ProxyStubClsid32"), kProxyStubClsid);
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "CLSID\\" + kProxyStubClsid + "\\InprocServer32"), ProbeDll());
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, corvtest::TypeLibFileKey(kLibId)), ProbeDll());
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "AppID\\" + kAppId), "CorvCliProbe");
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "AppID\\CorvCliProbe.DLL", "AppID"), kAppId);
}

TEST_F(MergedProxyStub, CallsBetweenApartmentsGoThroughTheServer) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        CProbe probe;
        ClientRun run;
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_ICorvCliProbe, &probe, &run.stream), S_OK);
        HANDLE thread = CreateThread(nullptr, 0, ClientThread, &run, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        PumpUntil(thread, 30000);
        ASSERT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
        CloseHandle(thread);

        EXPECT_EQ(run.unmarshal, S_OK);
        EXPECT_EQ(run.echo, S_OK);
        EXPECT_EQ(run.reply, "hello back");
        EXPECT_EQ(run.callThread, GetCurrentThreadId());  // ran in the object's apartment
        EXPECT_NE(run.callThread, run.clientThread);
        ASSERT_NE(run.server, nullptr);
        EXPECT_EQ(run.unloadWhileProxy, S_FALSE);

        // Once the stub is gone, the server may unload.
        auto canUnload = reinterpret_cast<CanUnloadNowFn>(
            reinterpret_cast<void*>(GetProcAddress(run.server, "DllCanUnloadNow")));
        ASSERT_NE(canUnload, nullptr);
        CoDisconnectObject(&probe, 0);
        HRESULT unload = S_FALSE;
        for (int i = 0; i < 100 && (unload = canUnload()) != S_OK; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            Sleep(20);
        }
        EXPECT_EQ(unload, S_OK);
        EXPECT_EQ(probe.Refs(), 0u);
        FreeLibrary(run.server);
    }
    CoUninitialize();
}

TEST_F(MergedProxyStub, UnregistrationRemovesEveryKey) {
    ASSERT_EQ(corvtest::RunRegsvr32(ProbeDll(), true), 0u);
    for (const std::string& key : {"Interface\\" + kIid, "CLSID\\" + kProxyStubClsid, "TypeLib\\" + kLibId,
                                   "AppID\\" + kAppId, std::string("AppID\\CorvCliProbe.DLL")})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key.c_str())) << key;
}

}  // namespace
