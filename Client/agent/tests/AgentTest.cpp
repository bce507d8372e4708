// The three agents through COM, as CorvCli's objects inside Protected-Mode Internet Explorer reach
// them: CorvUser started by COM, calls through the universal marshaller of CorvUser.tlb, the work
// done by CorvCli's objects in CorvUser's process on the profile's store and the configured export
// directory (a scratch folder), with the service stand-in as the server and the browser stand-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlcom.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "BuiltInLogin.h"
#include "CorvUser.h"
#include "EFSTestSupport.h"
#include "ServicesTestSupport.h"

namespace {

using agenttest::CreateAgent;
using servicestest::Exists;
using servicestest::Names;
using servicestest::ReadFile;
using servicestest::WriteFile;

// The agents of this test share one CorvUser started for it.
class AgentTest : public servicestest::ExportDirTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(agenttest::WaitForNoCorvUser(10000)) << "a CorvUser of an earlier test still runs";
        ExportDirTest::SetUp();
    }

    // A member of an IDispatch called with the arguments (in order); the call's HRESULT.
    static HRESULT Call(IDispatch* object, const wchar_t* name, std::vector<CComVariant> arguments,
                        VARIANT* result = nullptr, WORD flags = DISPATCH_METHOD) {
        LPOLESTR member = const_cast<LPOLESTR>(name);
        DISPID id = 0;
        HRESULT hr = object->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        std::vector<CComVariant> reversed(arguments.rbegin(), arguments.rend());
        DISPPARAMS params = {reversed.empty() ? nullptr : &reversed[0], nullptr, static_cast<UINT>(reversed.size()), 0};
        return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
    }
};

struct QueryCase {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    bool dispatch;
};

TEST_F(AgentTest, EachAgentAnswersItsInterfaceAndNoSafetyOptions) {
    const QueryCase cases[] = {
        {"SSOAgent", &CLSID_SSOAgent, &IID_ISSOAgent, false},
        {"RequestAgent", &CLSID_RequestAgent, &IID_IRequestAgent, false},
        {"ExportDirectoryAgent", &CLSID_ExportDirectoryAgent, &IID_IExportDirectoryAgent, true},
    };
    std::vector<CComPtr<IUnknown>> agents;
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<IUnknown> agent;
        ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_LOCAL_SERVER, *c.iid, reinterpret_cast<void**>(&agent)));
        CComPtr<IUnknown> probe;
        EXPECT_EQ(c.dispatch ? S_OK : E_NOINTERFACE, agent->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&probe)));
        probe.Release();
        EXPECT_EQ(E_NOINTERFACE, agent->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&probe)));
        CComPtr<ISupportErrorInfo> errorInfo;
        ASSERT_EQ(S_OK, agent->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorInfo)));
        EXPECT_EQ(S_OK, errorInfo->InterfaceSupportsErrorInfo(*c.iid));
        EXPECT_EQ(S_FALSE, errorInfo->InterfaceSupportsErrorInfo(IID_IEFS));
        // Agents live only in CorvUser.
        EXPECT_TRUE(FAILED(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                            reinterpret_cast<void**>(&probe))));
        agents.push_back(agent);
    }
    // One CorvUser serves them all.
    EXPECT_EQ(1u, agenttest::CorvUserProcesses().size());
}

// A session opened through the SSO agent: the credential calls and the script object's playback
// parameters reach one credential manager in CorvUser; the session is the user's, seen here.
class SSOAgentTest : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        ASSERT_EQ(S_OK, CreateAgent(CLSID_SSOAgent, agent));
    }
    void TearDown() override {
        if (agent && session) agent->SSOLogOut(session);
        agent.Release();
        AgentTest::TearDown();
    }
    void OpenSession() {
        ASSERT_EQ(S_OK, agent->Resume(CComBSTR(L""), &session));
        ASSERT_NE(0, session);
    }

    efstest::ProductStoreAside m_store;
    CComPtr<ISSOAgent> agent;
    long session = 0;
};

TEST_F(SSOAgentTest, CredentialCallsReachTheAgentsCredentialManager) {
    OpenSession();
    EXPECT_EQ(session, m_store.session()->sessionHandle);

    const CComBSTR site(efstest::UniqueKey(L"agent-site").c_str());
    long status = -1;
    ASSERT_EQ(S_OK, agent->SSOWriteSiteInfo(site, CComBSTR(L"jane"), CComBSTR(L"pw 1"), CComBSTR(L"pw 1"),
                                            CComBSTR(L"4321"), CComBSTR(L"note"), &status));
    EXPECT_EQ(0, status);
    long handle = 0;
    ASSERT_EQ(S_OK, agent->SSOGetSiteHandle(session, site, &handle));
    ASSERT_NE(0, handle);
    struct Getter {
        HRESULT (STDMETHODCALLTYPE ISSOAgent::*get)(long, long, BSTR*);
        const wchar_t* value;
    };
    for (const Getter& g : {Getter{&ISSOAgent::SSOGetUserName, L"jane"}, Getter{&ISSOAgent::SSOGetPassword, L"pw 1"},
                            Getter{&ISSOAgent::SSOGetPIN, L"4321"}, Getter{&ISSOAgent::SSOGetComment, L"note"}}) {
        CComBSTR text;
        EXPECT_EQ(S_OK, (agent.p->*g.get)(session, handle, &text));
        EXPECT_STREQ(g.value, text);
    }
    CComBSTR current;
    EXPECT_EQ(S_OK, agent->SSOGetCurrentSite(&current));
    EXPECT_STREQ(site, current);

    // The caller's dictionary is filled across the process boundary.
    CComPtr<IDispatch> dictionary;
    ASSERT_EQ(S_OK, dictionary.CoCreateInstance(L"Scripting.Dictionary"));
    ASSERT_EQ(S_OK, Call(dictionary, L"Add", {CComVariant(L"pin"), CComVariant(L"")}));
    EXPECT_EQ(S_OK, agent->GetSiteValues(session, site, dictionary));
    CComVariant pin;
    EXPECT_EQ(S_OK, Call(dictionary, L"Item", {CComVariant(L"pin")}, &pin, DISPATCH_PROPERTYGET));
    ASSERT_EQ(VT_BSTR, pin.vt);
    EXPECT_STREQ(L"4321", pin.bstrVal);

    CComBSTR flags, address;
    EXPECT_EQ(S_OK, agent->WriteCORVUserFlags(session, CComBSTR(L"agent-flags")));
    EXPECT_EQ(S_OK, agent->ReadCORVUserFlags(session, &flags));
    EXPECT_STREQ(L"agent-flags", flags);
    EXPECT_EQ(S_OK, agent->WriteUserEmailAddress(session, CComBSTR(L"agent@example.test")));
    EXPECT_EQ(S_OK, agent->ReadUserEmailAddress(session, &address));
    EXPECT_STREQ(L"agent@example.test", address);
    EXPECT_EQ(S_OK, agent->SSOInit(CComBSTR(L"<KeyLen>32</KeyLen>"), &status));
    EXPECT_EQ(0, status);
    long seconds = 0;
    EXPECT_EQ(S_OK, agent->SSOSessionTimeRemaining(&seconds));
    EXPECT_LT(0, seconds);
    EXPECT_EQ(S_OK, agent->AddParameter(CComBSTR(L"carrier"), CComBSTR(L"x"), &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(S_OK, agent->ClearParameters(&status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(S_OK, agent->PrivTouchSession());

    // A failure keeps its code in the agent's credential manager.
    EXPECT_EQ(S_OK, agent->SSOGetUserName(session + 1, handle, &current));
    SSOERRORCODE code = SSOERR_OK;
    EXPECT_EQ(S_OK, agent->LastError(&code));
    EXPECT_EQ(SSOERR_NOT_LOGGED_IN, code);
    long shortCode = 0;
    EXPECT_EQ(S_OK, agent->LastErrorCode(&shortCode));
    EXPECT_EQ(static_cast<long>(SSOERR_NOT_LOGGED_IN & 0xFFFF), shortCode);

    EXPECT_EQ(S_OK, agent->SSOLogOut(session));
    EXPECT_EQ(0, m_store.session()->sessionHandle);
    session = 0;
}

// The raw record methods would hand a caller below the integrity boundary the master record and
// let it delete the store's records: refused, and the store is untouched.
TEST_F(SSOAgentTest, RawRecordMethodsAreRefused) {
    OpenSession();
    const CComBSTR site(efstest::UniqueKey(L"kept").c_str());
    long status = -1;
    ASSERT_EQ(S_OK, agent->SSOWriteSiteInfo(site, CComBSTR(L"u"), CComBSTR(L"p"), CComBSTR(L"p"), CComBSTR(L""),
                                            CComBSTR(L""), &status));
    ASSERT_EQ(0, status);

    const CComBSTR master(L"ZEPMasterKey"), value(L"x");
    CComBSTR read(L"left alone?");
    struct Row {
        const char* name;
        HRESULT hr;
    };
    status = 0;
    const Row rows[] = {{"insert", agent->PrivInsertRecord(site, value, 1, &status)},
                        {"replace", agent->PrivReplaceRecord(site, value, 1, &status)},
                        {"delete", agent->PrivDeleteRecord(site, &status)},
                        {"delete master", agent->PrivDeleteRecord(master, &status)},
                        {"lookup master", agent->PrivLookupRecord(master, &read, &status)}};
    for (const Row& row : rows) EXPECT_EQ(E_ACCESSDENIED, row.hr) << row.name;
    EXPECT_EQ(-1, status);
    EXPECT_EQ(nullptr, read.m_str);

    long handle = 0;
    EXPECT_EQ(S_OK, agent->SSOGetSiteHandle(session, site, &handle));
    CComBSTR userName;
    EXPECT_EQ(S_OK, agent->SSOGetUserName(session, handle, &userName));
    EXPECT_STREQ(L"u", userName);
}

TEST_F(SSOAgentTest, GetSitesTakesOnlyADictionary) {
    OpenSession();
    CComPtr<IDispatch> dictionary, notDictionary;
    ASSERT_EQ(S_OK, dictionary.CoCreateInstance(L"Scripting.Dictionary"));
    ASSERT_EQ(S_OK, notDictionary.CoCreateInstance(L"Scripting.FileSystemObject"));
    const CComBSTR empty(L"");
    EXPECT_EQ(S_OK, agent->GetSites(session, dictionary, SSOMATCH_ANY, empty));
    EXPECT_EQ(E_INVALIDARG, agent->GetSites(session, notDictionary, SSOMATCH_ANY, empty));
    EXPECT_EQ(E_INVALIDARG, agent->GetSites(session, nullptr, SSOMATCH_ANY, empty));
}

TEST_F(AgentTest, ExportDirectoryAgentWorksOnTheExportDirectoryOnly) {
    CComPtr<IExportDirectoryAgent> agent;
    ASSERT_EQ(S_OK, CreateAgent(CLSID_ExportDirectoryAgent, agent));
    ASSERT_TRUE(WriteFile(Path("first.txt"), "abcd"));

    CComPtr<IDispatch> file;
    ASSERT_EQ(S_OK, agent->OpenFile(CComBSTR(L"second.txt"), ACCESS_WRITE, &file));
    ASSERT_TRUE(file);
    EXPECT_EQ(S_OK, Call(file, L"Write", {CComVariant(L"even")}));
    EXPECT_EQ(S_OK, Call(file, L"Close", {}));
    file.Release();
    // Without a conversion mode a text's own bytes are written.
    EXPECT_EQ(std::string("e\0v\0e\0n\0", 8), ReadFile(Path("second.txt")));

    CComVariant list;
    ASSERT_EQ(S_OK, agent->ListFiles(CComVariant(L"*.txt"), &list));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, list.vt);
    LONG upper = -1;
    SafeArrayGetUBound(list.parray, 1, &upper);
    EXPECT_EQ(1, upper);

    CComVariant size;
    EXPECT_EQ(S_OK, agent->FileInfo(CComBSTR(L"first.txt"), CComBSTR(L"SIZE"), &size));
    EXPECT_EQ(S_OK, size.ChangeType(VT_I4));
    EXPECT_EQ(4, size.lVal);

    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
              agent->CopyFile(CComBSTR(L"first.txt"), CComBSTR(L"second.txt"), CComVariant()));
    EXPECT_EQ(S_OK, agent->CopyFile(CComBSTR(L"first.txt"), CComBSTR(L"second.txt"), CComVariant(true)));
    EXPECT_EQ(S_OK, agent->RenameFile(CComBSTR(L"second.txt"), CComBSTR(L"third.txt")));
    EXPECT_EQ(S_OK, agent->DeleteFile(CComBSTR(L"third.txt")));
    EXPECT_EQ(std::vector<std::string>{"first.txt"}, Names(exportDir));

    // Another folder is refused before any file is touched.
    corvtest::ScratchFolder other("agent-other");
    ASSERT_TRUE(WriteFile(other.path() + "\\victim.txt", "keep"));
    const CComBSTR victim((other.path() + "\\victim.txt").c_str());
    EXPECT_EQ(E_INVALIDARG, agent->DeleteFile(victim));
    EXPECT_EQ(E_INVALIDARG, agent->CopyFile(CComBSTR(L"first.txt"), victim, CComVariant(true)));
    EXPECT_EQ("keep", ReadFile(other.path() + "\\victim.txt"));
}

// CorvUser runs in its client's environment: Wine starts it from the client's process (an
// export directory named by an environment variable of the test is the one the agent lists).
TEST_F(AgentTest, CorvUserSeesItsClientsEnvironment) {
    ASSERT_TRUE(SetEnvironmentVariableA("CORV_AGENT_TEST_DIR", exportDir.c_str()));
    user.SetString("ExportDir", "%CORV_AGENT_TEST_DIR%\\", REG_EXPAND_SZ);
    ASSERT_TRUE(WriteFile(Path("seen.txt"), "x"));
    CComPtr<IExportDirectoryAgent> agent;
    ASSERT_EQ(S_OK, CreateAgent(CLSID_ExportDirectoryAgent, agent));
    CComVariant size;
    EXPECT_EQ(S_OK, agent->FileInfo(CComBSTR(L"seen.txt"), CComBSTR(L"size"), &size));
    agent.Release();
    SetEnvironmentVariableA("CORV_AGENT_TEST_DIR", nullptr);
}

// The request agent: what a page of the service does with a request, through CorvUser.
class RequestAgentTest : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        ASSERT_EQ(S_OK, CreateAgent(CLSID_RequestAgent, agent));
    }
    void TearDown() override {
        agent.Release();
        AgentTest::TearDown();
    }
    // The key files in the export directory.
    std::vector<std::string> KeyFiles() const { return Names(exportDir, "*.nr.xml"); }

    CComPtr<IRequestAgent> agent;
};

TEST_F(RequestAgentTest, QueuesReadsAndCompletesARequest) {
    const char al3[] = "1MHG0001 2TRG001 request text 3MTG0001";
    ASSERT_TRUE(WriteFile(Path("DOVexport.al3"), al3));
    // A bare name is the export directory's file, whatever CorvUser's current folder is.
    CComBSTR key;
    ASSERT_EQ(S_OK, agent->EnqueueRequest(CComBSTR(L"DOVexport.al3"), CComVariant(L"a=1"), &key));
    ASSERT_EQ(44u, key.Length());
    EXPECT_FALSE(Exists(Path("DOVexport.al3")));
    EXPECT_EQ(std::vector<std::string>{std::string(CStringA(key))}, KeyFiles());
    const auto browsed = TakeBrowserRecord();
    EXPECT_NE(std::string::npos, browsed.first.find("?KEY=CVL_" + std::string(CStringA(key)) + "&a=1"));

    const CComBSTR keyBase(key.Length() - 7, key.m_str);
    CComBSTR content;
    ASSERT_EQ(S_OK, agent->RequestContent(keyBase, &content));
    EXPECT_NE(nullptr, wcsstr(content, L"2TRG001 request text"));
    EXPECT_EQ(S_OK, agent->RequestComplete(keyBase));
    EXPECT_TRUE(KeyFiles().empty());

    // A path inside the export directory is taken as well.
    ASSERT_TRUE(WriteFile(Path("named.al3"), al3));
    key.Empty();
    ASSERT_EQ(S_OK, agent->EnqueueRequest(CComBSTR(Path("named.al3").c_str()), CComVariant(), &key));
    EXPECT_EQ(44u, key.Length());
    EXPECT_FALSE(Exists(Path("named.al3")));
    TakeBrowserRecord();
}

// Names the agent refuses: nothing outside the export directory is read, wiped or deleted, and
// a refusal does not fall back to the export directory's own exports either.
TEST_F(RequestAgentTest, RefusesExportNamesOutsideTheExportDirectory) {
    corvtest::ScratchFolder other("agent-victims");
    const std::string victim = other.path() + "\\DOVvictim.al3", text = "2TRG001 victim";
    ASSERT_TRUE(WriteFile(victim, text));
    ASSERT_TRUE(WriteFile(Path("DOVwaiting.al3"), "2TRG001 waiting"));
    const std::string parent = "..\\" + other.path().substr(other.path().rfind('\\') + 1) + "\\DOVvictim.al3";
    const std::wstring cases[] = {
        std::wstring(victim.begin(), victim.end()),
        std::wstring(parent.begin(), parent.end()),
        servicestest::Wide(Path("..\\" + victim.substr(victim.rfind('\\') + 1))),
        servicestest::Wide(Path("x\\..\\DOVwaiting.al3")),
        L"\\\\localhost\\share\\DOVvictim.al3",
        L"CON",
        L"nul.al3",
        std::wstring(300, L'a'),
        L"sub/DOVwaiting.al3",
        L"DOVwaiting.al3:stream",
        L"DOV\x4E2D.al3",
        std::wstring(L"DOVwaiting.al3\0..\\x", 20),
    };
    for (const std::wstring& name : cases) {
        SCOPED_TRACE(servicestest::Utf8(name));
        CComBSTR key(L"not cleared");
        CComBSTR bstr(static_cast<int>(name.size()), name.data());
        EXPECT_EQ(E_ACCESSDENIED, agent->EnqueueRequest(bstr, CComVariant(), &key));
        EXPECT_EQ(nullptr, key.m_str);
    }
    EXPECT_EQ(text, ReadFile(victim));
    EXPECT_EQ("2TRG001 waiting", ReadFile(Path("DOVwaiting.al3")));
    EXPECT_TRUE(KeyFiles().empty());
}

TEST_F(RequestAgentTest, KeysOtherThanARequestsAreRefused) {
    corvtest::ScratchFolder other("agent-keys");
    const std::string victim = other.path() + "\\X0A1B2C3D-0000-4000-8000-000000000001.nr.xml";
    ASSERT_TRUE(WriteFile(victim, "victim"));
    const std::string relative = "..\\" + other.path().substr(other.path().rfind('\\') + 1) +
                                 "\\X0A1B2C3D-0000-4000-8000-000000000001";
    const std::wstring keys[] = {
        std::wstring(relative.begin(), relative.end()),
        L"X0A1B2C3D-0000-4000-8000-000000000001.nr.xml",
        L"{0A1B2C3D-0000-4000-8000-000000000001}",
        L"Q0A1B2C3D-0000-4000-8000-000000000001",
        L"",
    };
    user.SetString("DOVProduct", "A");
    for (const std::wstring& key : keys) {
        SCOPED_TRACE(servicestest::Utf8(key));
        const CComBSTR bstr(key.c_str());
        CComBSTR content;
        EXPECT_EQ(E_INVALIDARG, agent->RequestContent(bstr, &content));
        EXPECT_EQ(E_INVALIDARG, agent->RequestComplete(bstr));
        BOOL opened = TRUE;
        EXPECT_EQ(E_INVALIDARG, agent->LogRequestOpen(bstr, &opened));
        EXPECT_FALSE(opened);
    }
    EXPECT_EQ("victim", ReadFile(victim));
}

// LogRequestClose appends the caller's diary records to the agent's request before the diary
// file is written: product 'H' leaves the file in its import folder.
TEST_F(RequestAgentTest, LogRequestCloseWritesTheCallersRecordsIntoTheDiary) {
    const std::string importFolder = "C:\\VORAX\\UPLOAD";
    const bool madeFolder = CreateDirectoryA("C:\\VORAX", nullptr) | CreateDirectoryA(importFolder.c_str(), nullptr);
    const std::vector<std::string> before = Names(importFolder, "*.al3");
    user.SetString("DOVProduct", "H");
    user.SetDWORD("DiaryOn", 1);

    CComBSTR key;
    ASSERT_EQ(S_OK, agent->EnqueueTextRequest(CComBSTR(L"1MHG message 2TRG001 3MTG trailer"), CComVariant(), &key));
    TakeBrowserRecord();
    BOOL opened = FALSE;
    ASSERT_EQ(S_OK, agent->LogRequestOpen(CComBSTR(key.Length() - 7, key.m_str), &opened));
    // The request object writes a 16-bit VARIANT_TRUE into the BOOL: 0x0000FFFF arrives.
    EXPECT_NE(FALSE, opened);
    EXPECT_EQ(S_OK, agent->LogRequestClose(CComBSTR(L"[caller's records]")));

    std::vector<std::string> written;
    for (const std::string& name : Names(importFolder, "*.al3"))
        if (std::find(before.begin(), before.end(), name) == before.end()) written.push_back(name);
    ASSERT_EQ(1u, written.size());
    const std::string path = importFolder + "\\" + written[0];
    EXPECT_EQ("1MHG message 2TRG001 [caller's records]3MTG trailer", ReadFile(path));
    DeleteFileA(path.c_str());
    if (madeFolder) {
        RemoveDirectoryA(importFolder.c_str());
        RemoveDirectoryA("C:\\VORAX");
    }
}

}  // namespace
