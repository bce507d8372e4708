// The information object by property name, with the service stand-in as the service server and
// as the login server (its version page answering as newer, older or not at all parsable); the
// utility object's performance line, written by a script host and read from the log afterwards;
// the store converter with the credential managers it accepts and those it refuses.
#include <gtest/gtest.h>

#include <thread>

#include "CCorvInfo.h"
#include "CCorvUtil.h"
#include "CEFS.h"
#include "CJDXConvert.h"
#include "ChildProcess.h"
#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;
using corvtest::StubAnswer;

const char kVersionPage[] = "/CVLMWeb/KWServerInfo.aspx";
const char kConfigPage[] = "/Corvanelink/Client/ClientConfig.xml";

StubAnswer Body(const std::string& body, int status = 200) {
    StubAnswer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

std::string Text(const VARIANT& v) { return v.vt == VT_BSTR ? Ansi(std::wstring(v.bstrVal, SysStringLen(v.bstrVal))) : "<not a text>"; }

class CorvInfo : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        info = Make<CCorvInfo, ICorvInfo>();
    }
    std::string Client(const wchar_t* name, HRESULT expected = S_OK) {
        CComVariant value;
        EXPECT_EQ(expected, info->get_ClientInfo(CComBSTR(name), &value)) << Ansi(name);
        return Text(value);
    }
    std::string Server(const wchar_t* name, HRESULT expected = S_OK) {
        CComVariant value;
        EXPECT_EQ(expected, info->get_KWServerInfo(CComBSTR(name), &value)) << Ansi(name);
        return Text(value);
    }
    CComPtr<ICorvInfo> info;
};

TEST_F(CorvInfo, ClientFactsByName) {
    user.SetString("Version", "4.1.2.3");
    user.SetString("AgencyID", "AG-7");
    user.SetString("SSOOption", "A");
    user.SetString("UpdateServer", "https://updates.example.com");
    user.SetDWORD("DiaryOn", 5);
    EXPECT_EQ("4.1.2.3", Client(L"version"));
    EXPECT_EQ("4.1.2.3", Client(L"VERSION"));
    EXPECT_EQ("AG-7", Client(L"AgencyID"));
    EXPECT_EQ("A", Client(L"prodcode"));
    EXPECT_EQ(ProdCodeToProdName('A'), Client(L"prodname"));
    EXPECT_EQ("A", Client(L"ssooption"));
    EXPECT_EQ(stub.HttpsUrl(), Client(L"serverurl"));
    EXPECT_EQ("https://updates.example.com", Client(L"updserver"));
    const std::string osName = Client(L"osname"), osVersion = Client(L"osversion");
    EXPECT_FALSE(osVersion.empty());
    EXPECT_EQ(" - Version " + osVersion, osName.substr(osName.size() - osVersion.size() - 11)) << osName;
    EXPECT_FALSE(Client(L"username").empty());

    CComVariant flag;
    ASSERT_EQ(S_OK, info->get_ClientInfo(CComBSTR(L"diaryon"), &flag));
    EXPECT_EQ(VT_BOOL, flag.vt);
    EXPECT_EQ(VARIANT_TRUE, flag.boolVal);
    user.SetDWORD("DiaryOn", 0);
    ASSERT_EQ(S_OK, info->get_ClientInfo(CComBSTR(L"diaryon"), &flag));
    EXPECT_EQ(VARIANT_FALSE, flag.boolVal);
    user.SetString("SSOOption", "");
    EXPECT_EQ("", Client(L"ssooption"));

    // Unknown names and names of the other member.
    for (const wchar_t* name : {L"loginurl", L"adminurl", L"nothing", L"", L"version "})
        Client(name, E_INVALIDARG);
    CComVariant cut;
    EXPECT_EQ(E_INVALIDARG, info->get_ClientInfo(CComBSTR(9, L"version\0x"), &cut)) << "a NUL does not end the name";
    EXPECT_EQ(E_POINTER, info->get_ClientInfo(CComBSTR(L"version"), nullptr));
    EXPECT_EQ(0, stub.Count(kVersionPage)) << "client facts never ask the login server";
}

// The stand-in is reached under "https://localhost:port", whose scheme the addresses keep; the
// version decides path and port. A bare host that answers nothing counts as an older server.
TEST_F(CorvInfo, LoginServerAddressesFollowItsVersion) {
    const std::string host = "https://localhost:" + std::to_string(stub.HttpsPort());
    const struct {
        const char* answer;
        DWORD port;
        std::string login;
    } cases[] = {
        {"4.0.1.0", 0, host + "/CVLMWeb/CVLMLogin.aspx"},
        {"4.2.0.0", 6060, host + "/CVLMWeb/CVLMLogin.aspx"},
        {"4.0.0.9", 0, "https://localhost:5050/CVLM/CVLMLogin.aspx"},
        {"4.0.0.9", 6060, "https://localhost:6060/CVLM/CVLMLogin.aspx"},
        {"<html>garbage</html>", 0, "https://localhost:5050/CVLM/CVLMLogin.aspx"},
    };
    user.SetString("CVLMServer", host);
    for (const auto& c : cases) {
        stub.Reset();
        stub.SetAnswer(kVersionPage, Body(c.answer));
        user.SetDWORD("CVLMServerPort", c.port);
        info = Make<CCorvInfo, ICorvInfo>();
        EXPECT_EQ(c.login, Server(L"loginurl")) << c.answer;
        EXPECT_EQ(host + "/CVLMWeb/Login.aspx", Server(L"AdminURL")) << c.answer;
        EXPECT_EQ(host + "/", Server(L"serverurl")) << c.answer;
        EXPECT_EQ(1, stub.Count(kVersionPage)) << "asked once per object: " << c.answer;
        // The version itself is asked each time, as the server gives it.
        EXPECT_EQ(c.answer, Server(L"version"));
        EXPECT_EQ(2, stub.Count(kVersionPage));
        Server(L"prodcode", E_INVALIDARG);
        Server(L"nothing", E_INVALIDARG);
    }
    // No answer at all: the version is empty.
    stub.Reset();
    stub.SetAnswer(kVersionPage, Body("", 500));
    info = Make<CCorvInfo, ICorvInfo>();
    EXPECT_EQ(host + "/CVLMWeb/Login.aspx", Server(L"adminurl"));
    EXPECT_EQ("", Server(L"version"));

    user.SetString("CVLMServer", "kw.invalid");
    user.SetDWORD("CVLMServerPort", 0);
    info = Make<CCorvInfo, ICorvInfo>();
    EXPECT_EQ("http://kw.invalid:5050/CVLM/CVLMLogin.aspx", Server(L"loginurl"));
    EXPECT_EQ("http://kw.invalid/CVLMWeb/Login.aspx", Server(L"adminurl"));
    EXPECT_EQ("http://kw.invalid/", Server(L"serverurl"));
}

TEST_F(CorvInfo, ClientVersions) {
    user.SetString("Version", "4.1.2.3");
    user.SetString("UpdateServer", stub.HttpsUrl());
    stub.SetAnswer(kConfigPage, Body("<ClientConfig><AutoUpdate><Version>5.0.0.1</Version></AutoUpdate>"
                                     "<MinimumVersion>4.0.0.0</MinimumVersion></ClientConfig>"));
    const struct {
        int which;
        HRESULT hr;
        const char* version;
    } cases[] = {
        {CLIENTVERSION_INSTALLED, S_OK, "4.1.2.3"},   {CLIENTVERSION_LATEST, S_OK, "5.0.0.1"},
        {CLIENTVERSION_UPDATE, S_OK, "5.0.0.1"},      {CLIENTVERSION_MINSUPPORTED, S_OK, "4.0.0.0"},
        {CLIENTVERSION_MINWARNING, E_INVALIDARG, ""}, {7, E_INVALIDARG, ""},
        {-1, E_INVALIDARG, ""},
    };
    for (const auto& c : cases) {
        CComBSTR version;
        EXPECT_EQ(c.hr, info->get_ClientVersionInfo(static_cast<CLIENTVERSIONID>(c.which), &version)) << c.which;
        EXPECT_EQ(c.version, Ansi(std::wstring(version ? version.m_str : L"", version.Length()))) << c.which;
    }
    // Without the argument (through IDispatch, as a script calls it): the installed version.
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, info->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    DISPPARAMS none = {};
    CComVariant result;
    ASSERT_EQ(S_OK, dispatch->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    EXPECT_EQ("4.1.2.3", Text(result));
    // A client configuration that cannot be had is the result.
    stub.SetAnswer(kConfigPage, Body("missing", 404));
    CComBSTR version;
    EXPECT_TRUE(FAILED(info->get_ClientVersionInfo(CLIENTVERSION_LATEST, &version)));
}

// A page's entry is written as it is: a "%" is never read as a format. The entry is written by a
// script host (cscript) through the registered class; the log is read after it ended.
TEST_F(CorvInfo, PerformanceEntryIsWrittenLiterally) {
    const std::string log = Path("perf.log"), script = Path("perf.js");
    user.SetString("LogFile", log);
    const std::string entry = "page 100% loaded %s%n%d%%";
    ASSERT_TRUE(WriteFile(script, "new ActiveXObject(\"CorvCli.CorvUtil\").LogPerfEntry(\"" + entry + "\");\r\n"
                                  "WScript.Echo(\"written\");\r\n"));
    EXPECT_EQ(0u, corvtest::RunProgram("cscript.exe //nologo \"" + script + "\""));
    const std::string text = ReadFile(log);
    EXPECT_NE(std::string::npos, text.find("  " + entry + "\r\n")) << text;
}

// ---- the store converter ----

class JDXConvert : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        convert = Make<CJDXConvert, IJDXConvert>();
    }
    HRESULT Convert(IUnknown* manager, JDXCONVERTERRORCODE* code) {
        *code = static_cast<JDXCONVERTERRORCODE>(12345);
        return convert->ConvertDesktopClient(manager, code);
    }
    CComPtr<IJDXConvert> convert;
};

TEST_F(JDXConvert, AcceptsOnlyACredentialManagerOfThisProcess) {
    JDXCONVERTERRORCODE code;
    CComPtr<IEFS> efs = Make<CEFS, IEFS>();
    ASSERT_TRUE(efs);
    EXPECT_EQ(S_OK, Convert(efs, &code));
    EXPECT_EQ(JDXCONVERT_OK, code);

    EXPECT_EQ(static_cast<HRESULT>(JDXCONVERTERR_DB_ERROR), Convert(nullptr, &code));
    EXPECT_EQ(JDXCONVERTERR_DB_ERROR, code);
    CComPtr<IRequest> foreign = Make<CRequest, IRequest>();
    EXPECT_EQ(static_cast<HRESULT>(JDXCONVERTERR_DB_ERROR), Convert(foreign, &code));
    EXPECT_EQ(JDXCONVERTERR_DB_ERROR, code);
    EXPECT_EQ(E_POINTER, convert->ConvertDesktopClient(efs, nullptr));

    // A credential manager of another apartment arrives as a proxy, which has no private side.
    IStream* stream = nullptr;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr), done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
        Apartment apartment;
        CComPtr<IEFS> other;
        other.CoCreateInstance(CLSID_EFS);
        CoMarshalInterThreadInterfaceInStream(IID_IEFS, other, &stream);
        SetEvent(ready);
        // Serves the calls of the proxy until the test is done with it.
        while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
    });
    WaitForSingleObject(ready, INFINITE);
    {
        CComPtr<IEFS> proxy;
        ASSERT_EQ(S_OK, CoGetInterfaceAndReleaseStream(stream, IID_IEFS, reinterpret_cast<void**>(&proxy)));
        EXPECT_EQ(static_cast<HRESULT>(JDXCONVERTERR_DB_ERROR), Convert(proxy, &code));
        EXPECT_EQ(JDXCONVERTERR_DB_ERROR, code);
    }
    SetEvent(done);
    owner.join();
    CloseHandle(ready);
    CloseHandle(done);
}

// A conversion that fails is returned, so that the monitor does not take it for done.
TEST_F(JDXConvert, FailedConversionIsReturned) {
    user.SetString("SSOOption", "Q");  // a mode the conversion refuses
    CComPtr<IEFS> efs = Make<CEFS, IEFS>();
    ASSERT_TRUE(efs);
    JDXCONVERTERRORCODE code;
    EXPECT_EQ(E_ACCESSDENIED, Convert(efs, &code));
    EXPECT_EQ(JDXCONVERTERR_DB_ERROR, code);
}

// A script's number is never taken for an object.
TEST_F(JDXConvert, NumberFromAScriptIsATypeMismatch) {
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, dispatch.CoCreateInstance(CLSID_JDXConvert));
    for (CComVariant number : {CComVariant(0x12345678), CComVariant(0)}) {
        DISPPARAMS params = {&number, nullptr, 1, 0};
        CComVariant result;
        UINT argError = 0;
        EXPECT_EQ(DISP_E_TYPEMISMATCH,
                  dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argError));
    }
}

}  // namespace
