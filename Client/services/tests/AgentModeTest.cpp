// A caller inside Protected-Mode Internet Explorer: the credential manager, the request queue, the
// export directory and the script object, made by ProgID in this program (which imports the
// ieframe.dll stand-in and answers "yes"), do their work in the user's CorvUser.exe, started by
// COM from its registration in the prefix, on the store and files that a normal process sees.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AgentModeSupport.h"
#include "ChildProcess.h"
#include "EFSTestSupport.h"
#include "LogText.h"
#include "PageSiteStandIns.h"
#include "ServicesTestSupport.h"
#include "SystemDictionary.h"

namespace {

using namespace servicestest;
using namespace agenttest;

extern "C" HRESULT WINAPI IEIsProtectedModeProcess(BOOL* pbResult);  // imported from the stand-in beside us

// Every object of this program is in Protected Mode, unless a test's parent chose otherwise. The
// call makes the program import the stand-in, which the client then finds loaded.
const bool kProtected = [] {
    char setting[64] = {};
    if (!GetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", setting, sizeof setting))
        SetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", "yes");
    BOOL isProtected = FALSE;
    return IEIsProtectedModeProcess(&isProtected) == S_OK && isProtected;
}();

const wchar_t kEFS[] = L"CorvCli.SSOCredMgr";
const wchar_t kRequest[] = L"CorvCli.Export";
const wchar_t kExportDirectory[] = L"CorvCli.ExportDirectory";
const wchar_t kScript[] = L"CorvCli.Velora";

// The export directory, service and browser stand-ins of the request tests, the store put aside,
// the empty SSO option (the agent creates the store with the built-in login), and everything
// logged into a log of the test's own, which CorvUser, started afresh, opens as well.
class AgentMode : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        ASSERT_TRUE(WaitForNoCorvUser());
        user.SetString("LogFile", m_logFolder / "agent.log");
        user.SetDWORD("LogLevel", 1);
    }

    // An open session of the agent's store, and its handle.
    long Session(IEFS* efs) {
        long session = 0;
        EXPECT_TRUE(SUCCEEDED(efs->Resume(CComBSTR(L""), &session)));
        EXPECT_NE(0, session);
        return session;
    }

    void WriteSite(IEFS* efs, const std::wstring& key, const wchar_t* userName) {
        long status = -1;
        const CComBSTR password(L"Site-pw-7q");
        ASSERT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(key.c_str()), CComBSTR(userName), password, password,
                                               CComBSTR(L"1234"), CComBSTR(L"note"), &status));
        ASSERT_EQ(0, status);
    }

    std::vector<std::string> LogLinesWith(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(corvtest::ReadFile(m_logFolder / "agent.log"));
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) lines.push_back(line);
        return lines;
    }

    efstest::ProductStoreAside m_store;
    corvtest::ScratchFolder m_logFolder{ScratchName() + "-log"};
};

std::string Pid(DWORD id) {
    char text[16];
    _snprintf(text, sizeof text, "%05lu ", static_cast<unsigned long>(id));
    text[sizeof text - 1] = 0;
    return text;
}

// Run by CallersShareOneCorvUser in a child process: a second caller that holds an agent until
// its parent says so.
TEST(AgentModeChild, DISABLED_HoldsAnAgent) {
    corvtest::Apartment apartment;
    char ready[128] = {}, done[128] = {};
    ASSERT_TRUE(GetEnvironmentVariableA("CORV_AGENT_TEST_READY", ready, sizeof ready));
    ASSERT_TRUE(GetEnvironmentVariableA("CORV_AGENT_TEST_DONE", done, sizeof done));
    CComPtr<IEFS> efs;
    ASSERT_EQ(S_OK, Create(kEFS, &efs));
    HANDLE readyEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
    HANDLE doneEvent = OpenEventA(SYNCHRONIZE, FALSE, done);
    SetEvent(readyEvent);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(doneEvent, 60000));
    CloseHandle(readyEvent);
    CloseHandle(doneEvent);
}

TEST_F(AgentMode, CallersShareOneCorvUserThatDoesTheWork) {
    ASSERT_TRUE(kProtected);
    CComPtr<IEFS> efs;
    ASSERT_EQ(S_OK, Create(kEFS, &efs));
    VARIANT_BOOL agentMode = VARIANT_FALSE;
    CComPtr<IEFSPriv> priv = efstest::As<IEFSPriv>(efs);
    ASSERT_EQ(S_OK, priv->PrivIsAgentMode(&agentMode));
    EXPECT_EQ(VARIANT_TRUE, agentMode);
    CComPtr<IUnknown> agent;
    EXPECT_EQ(S_OK, priv->PrivGetAgent(&agent));
    EXPECT_TRUE(agent);
    const std::vector<DWORD> servers = CorvUserProcesses();
    ASSERT_EQ(1u, servers.size());

    // A second caller, another process, reaches the same server.
    corvtest::NamedEvent ready, done;
    SetEnvironmentVariableA("CORV_AGENT_TEST_READY", ready.name().c_str());
    SetEnvironmentVariableA("CORV_AGENT_TEST_DONE", done.name().c_str());
    corvtest::Child child(corvtest::ThisProgramName().c_str(),
                          "--gtest_also_run_disabled_tests --gtest_filter=AgentModeChild.DISABLED_HoldsAnAgent");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.WaitFor(ready));
    EXPECT_EQ(servers, CorvUserProcesses());
    done.Set();
    EXPECT_EQ(0, child.Wait());

    // The work runs there: the store is made and read by CorvUser, and its log lines are CorvUser's.
    const long session = Session(efs);
    const std::wstring key = efstest::UniqueKey(L"agent-site");
    WriteSite(efs, key, L"agency-user");
    EXPECT_TRUE(m_store.StoreExists());
    long site = 0;
    ASSERT_EQ(S_OK, efs->SSOGetSiteHandle(session, CComBSTR(key.c_str()), &site));
    ASSERT_NE(0, site);
    CComBSTR userName;
    EXPECT_EQ(S_OK, efs->SSOGetUserName(session, site, &userName));
    EXPECT_STREQ(L"agency-user", userName);
    const std::vector<std::string> lines = LogLinesWith("CEFS::SSOGetSiteHandle(" + efstest::Narrow(key.c_str()) + ")");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(0u, line.find(Pid(servers[0]))) << line;
    EXPECT_FALSE(LogLinesWith("Log file opened by").empty());
}

TEST_F(AgentMode, ANormalProcessReadsBackTheSiteAndTheRequest) {
    CComPtr<IEFS> efs;
    ASSERT_EQ(S_OK, Create(kEFS, &efs));
    Session(efs);
    const std::wstring siteKey = efstest::UniqueKey(L"shared-site");
    WriteSite(efs, siteKey, L"read-back-user");

    CComPtr<IRequest> request;
    ASSERT_EQ(S_OK, Create(kRequest, &request));
    CComBSTR key;
    ASSERT_EQ(S_OK, request->EnqueueTextRequest(CComBSTR(L"2TRG001 agent export\r\n"), CComVariant(), &key));
    const std::string keyName = efstest::Narrow(key);
    ASSERT_EQ(44u, keyName.size());
    EXPECT_TRUE(Exists(Path(keyName)));
    // CorvUser opened the service's page with the key.
    EXPECT_NE(std::string::npos, TakeBrowserRecord().first.find("?KEY=CVL_" + keyName));

    const std::string keyBase = keyName.substr(0, keyName.size() - 7);
    const std::string script = m_logFolder / "readback.js";
    std::ofstream(script) << "var efs = new ActiveXObject(\"CorvCli.SSOCredMgr\");\n"
                          << "var session = efs.Resume(\"\");\n"
                          << "var site = efs.SSOGetSiteHandle(session, \"" << efstest::Narrow(siteKey.c_str()) << "\");\n"
                          << "WScript.Echo(\"user=\" + efs.SSOGetUserName(session, site));\n"
                          << "var request = new ActiveXObject(\"CorvCli.Export\");\n"
                          << "var content = request.RequestContent(\"" << keyBase << "\");\n"
                          << "WScript.Echo(\"content=\" + (content.indexOf(\"agent export\") >= 0));\n";
    std::string output;
    EXPECT_EQ(0u, corvtest::RunCscript(script, "", &output)) << output;
    EXPECT_NE(std::string::npos, output.find("user=read-back-user")) << output;
    EXPECT_NE(std::string::npos, output.find("content=true")) << output;
}

TEST_F(AgentMode, FileObjectsLiveInCorvUserAndWriteIntoTheExportDirectory) {
    CComPtr<IExportDirectory> directory;
    ASSERT_EQ(S_OK, Create(kExportDirectory, &directory));
    CComPtr<IDispatch> file;
    ASSERT_EQ(S_OK, directory->OpenFile(CComBSTR(L"agent.bin"), ACCESS_WRITE, &file));
    // A proxy: the file's private interface stays in CorvUser.
    CComPtr<ICorvFilePriv> priv;
    EXPECT_TRUE(FAILED(file->QueryInterface(IID_ICorvFilePriv, reinterpret_cast<void**>(&priv))));
    // Bytes as they are (CONV_NONE), an even count: an odd one arrives padded through the marshaller.
    CComVariant bytes;
    bytes.vt = VT_BSTR;
    bytes.bstrVal = SysAllocStringByteLen("ab\x00\xff", 4);
    CComVariant ignored;
    EXPECT_EQ(S_OK, Call(file, L"Write", {bytes}, &ignored));
    EXPECT_EQ(S_OK, Call(file, L"Close", {}, &ignored));
    file.Release();
    EXPECT_EQ(std::string("ab\x00\xff", 4), ReadFile(Path("agent.bin")));

    CComVariant size;
    EXPECT_EQ(S_OK, directory->FileInfo(CComBSTR(L"agent.bin"), CComBSTR(L"SIZE"), &size));
    EXPECT_EQ(VT_UI8, size.vt);
    EXPECT_EQ(4u, size.ullVal);
    CComVariant names;
    ASSERT_EQ(S_OK, directory->ListFiles(CComVariant(L"*.bin"), &names));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, names.vt);
    LONG index = 0;
    CComVariant first;
    ASSERT_EQ(S_OK, SafeArrayGetElement(names.parray, &index, &first));
    EXPECT_STREQ(L"agent.bin", first.bstrVal);
    EXPECT_EQ(S_OK, directory->CopyFile(CComBSTR(L"agent.bin"), CComBSTR(L"copy.bin"), CComVariant()));
    EXPECT_EQ(S_OK, directory->RenameFile(CComBSTR(L"copy.bin"), CComBSTR(L"moved.bin")));
    EXPECT_EQ(S_OK, directory->DeleteFile(CComBSTR(L"moved.bin")));
    EXPECT_EQ(std::vector<std::string>{"agent.bin"}, Names(exportDir));

    // The odd count in this process's own file object, which writes the BSTR's bytes exactly.
    CComPtr<ICorvFilePriv> local;
    ASSERT_EQ(S_OK, local.CoCreateInstance(CLSID_CorvFile, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, local->PrivOpenFile(Path("odd.bin").c_str(), ACCESS_WRITE));
    CComPtr<ICorvFile> localFile = efstest::As<ICorvFile>(local);
    CComBSTR odd;
    odd.Attach(SysAllocStringByteLen("xyz", 3));
    EXPECT_EQ(S_OK, localFile->Write(odd));
    EXPECT_EQ(S_OK, localFile->Close());
    EXPECT_EQ("xyz", ReadFile(Path("odd.bin")));
}

TEST_F(AgentMode, GetSitesFillsADictionaryOfTheCaller) {
    CComPtr<IEFS> efs;
    ASSERT_EQ(S_OK, Create(kEFS, &efs));
    const long session = Session(efs);
    const std::wstring prefix = efstest::UniqueKey(L"dict");
    WriteSite(efs, prefix + L"-one", L"first");
    WriteSite(efs, prefix + L"-two", L"second");
    CComPtr<IDictionary> dictionary = efstest::NewDictionary({"left over"});
    ASSERT_EQ(S_OK, efs->GetSites(session, efstest::As<IDispatch>(dictionary), SSOMATCH_PREFIX,
                                  CComBSTR(prefix.c_str())));
    long count = 0;
    EXPECT_EQ(S_OK, dictionary->get_Count(&count));
    EXPECT_EQ(2, count);
    CComVariant item0(0L), value;
    EXPECT_EQ(S_OK, dictionary->get_Item(&item0, &value));
    EXPECT_EQ(prefix + L"-one", std::wstring(value.bstrVal ? value.bstrVal : L""));

    CComPtr<IDictionary> values = efstest::NewDictionary({"UserName", "pin"});
    ASSERT_EQ(S_OK, efs->GetSiteValues(session, CComBSTR((prefix + L"-two").c_str()), efstest::As<IDispatch>(values)));
    CComVariant name(L"username"), userName;
    EXPECT_EQ(S_OK, values->get_Item(&name, &userName));
    EXPECT_STREQ(L"second", userName.bstrVal);

    // Something that is no dictionary.
    CComPtr<IDispatch> notADictionary;
    ASSERT_EQ(S_OK, Create(kRequest, &notADictionary));
    EXPECT_EQ(E_INVALIDARG, efs->GetSites(session, notADictionary, SSOMATCH_ANY, CComBSTR(L"")));
}

TEST_F(AgentMode, APageDrivesTheFourObjectsThroughIDispatch) {
    CComPtr<IDispatch> efs, request, directory, script;
    ASSERT_EQ(S_OK, Create(kEFS, &efs));
    ASSERT_EQ(S_OK, Create(kRequest, &request));
    ASSERT_EQ(S_OK, Create(kExportDirectory, &directory));
    ASSERT_EQ(S_OK, Create(kScript, &script));
    CComVariant result;
    ASSERT_EQ(S_OK, Call(efs, L"Resume", {CComVariant(L"")}, &result));
    ASSERT_EQ(S_OK, Call(efs, L"SSOSessionTimeRemaining", {}, &result));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_GT(result.lVal, 0);

    ASSERT_EQ(S_OK, Call(request, L"EnqueueTextRequest", {CComVariant(L"<request>page</request>")}, &result));
    const std::wstring key = result.bstrVal;
    ASSERT_EQ(44u, key.size());
    EXPECT_EQ(L'X', key[0]);
    const std::wstring keyBase = key.substr(0, 37);
    ASSERT_EQ(S_OK, Call(request, L"RequestContent", {CComVariant(keyBase.c_str())}, &result));
    EXPECT_NE(std::wstring::npos, std::wstring(result.bstrVal).find(L"<request>page</request>"));
    ASSERT_EQ(S_OK, Call(directory, L"ListFiles", {}, &result));
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, result.vt);
    EXPECT_EQ(S_OK, Call(request, L"RequestComplete", {CComVariant(keyBase.c_str())}, &result));
    EXPECT_FALSE(Exists(Path(efstest::Narrow(key.c_str()))));

    ASSERT_EQ(S_OK, Call(script, L"AddParameter", {CComVariant(L"carrier"), CComVariant(L"ACME")}, &result));
    EXPECT_EQ(0, result.lVal);
    ASSERT_EQ(S_OK, Call(script, L"ClearParameters", {}, &result));

    // A failing call of the agent: the caller's object publishes the agent's last error, which
    // reaches the page as the exception's description.
    std::wstring description;
    EXPECT_EQ(DISP_E_EXCEPTION, Call(efs, L"SSOInit", {CComVariant(L"C:\\windows")}, &result, &description));
    EXPECT_EQ(L"SSO DB path can't be changed while open; call SSOClose() first.", description);
}

// The script object's playback runs in CorvUser, on the parameters mirrored to its object there
// and the login of the credential manager they share.
TEST_F(AgentMode, APlaybackRunsInCorvUser) {
    CComPtr<ISSOScript> script;
    ASSERT_EQ(S_OK, Create(kScript, &script));
    CComPtr<IUnknown> manager;
    ASSERT_EQ(S_OK, script->ObtainSSOObject(&manager));
    const long session = Session(efstest::As<IEFS>(manager));
    long status = -1;
    ASSERT_EQ(S_OK, script->AddParameter(CComBSTR(L"server"), CComBSTR(Wide(stub.HttpsUrl()).c_str()), &status));
    CComBSTR result;
    ASSERT_EQ(S_OK, script->PlaybackByUser(session, CComBSTR(L"main"), CComBSTR(L"play-user"), CComBSTR(L"Play-pw-3"),
                                           CComBSTR(L"99"), CComBSTR(L"ACME"), &result));
    EXPECT_EQ(0u, result.Length()) << efstest::Narrow(result);
    const std::vector<DWORD> servers = CorvUserProcesses();
    ASSERT_EQ(1u, servers.size());
    const std::vector<std::string> lines = LogLinesWith("CSSOScript::PlaybackByUser - created new process");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find(Pid(servers[0]))) << lines[0];
    // Cleared here, cleared there: the same playback is refused for want of a server.
    ASSERT_EQ(S_OK, script->ClearParameters(&status));
    result.Empty();
    ASSERT_EQ(S_OK, script->PlaybackByUser(session, CComBSTR(L"main"), CComBSTR(L"play-user"), CComBSTR(L"Play-pw-3"),
                                           CComBSTR(L"99"), CComBSTR(L"ACME"), &result));
    EXPECT_EQ(std::wstring(L"Playback refused: server is not the service server"),
              std::wstring(result ? result.m_str : L""));
}

TEST_F(AgentMode, AFailedCallCarriesTheAgentsErrorDescription) {
    CComPtr<IEFS> efs;
    ASSERT_EQ(S_OK, Create(kEFS, &efs));
    long status = 0;
    EXPECT_EQ(E_UNEXPECTED, efs->SSOInit(CComBSTR(L"C:\\windows"), &status));
    EXPECT_EQ(static_cast<long>(SSOERR_CHANGE_DB_PATH), status);
    const efstest::ThreadError error = efstest::ThreadError::Take();
    EXPECT_TRUE(error.present);
    EXPECT_EQ("SSO DB path can't be changed while open; call SSOClose() first.", error.description);
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_CHANGE_DB_PATH), efstest::LastError(efs));
    EXPECT_EQ(0x000E, efstest::LastErrorCode(efs));
}

// What the caller checks itself, before anything reaches the agent: the reserved site keys, and a
// page that the service server did not deliver over https (the agent cannot see the page).
TEST_F(AgentMode, TheCallersChecksRunBeforeTheAgent) {
    CComPtr<IEFS> efs;
    ASSERT_EQ(S_OK, Create(kEFS, &efs));
    const long session = Session(efs);
    for (const wchar_t* reserved : {L"ZEPMasterKey", L" zepmasterkey", L"!@SampleInvalidSiteKey"}) {
        long site = -1, status = 0;
        EXPECT_EQ(S_OK, efs->SSOGetSiteHandle(session, CComBSTR(reserved), &site));
        EXPECT_EQ(0, site);
        EXPECT_EQ(static_cast<unsigned long>(SSOERR_INVALID_SITE), efstest::LastError(efs)) << efstest::Narrow(reserved);
        const CComBSTR password(L"Over-write-9");
        EXPECT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(reserved), password, password, password, password, password,
                                              &status));
        EXPECT_EQ(static_cast<long>(SSOERR_INVALID_SITE), status);
    }
    EXPECT_TRUE(LogLinesWith("SSOGetSiteHandle(ZEPMasterKey)").empty());

    corvtest::TestSite* site = new corvtest::TestSite(corvtest::Browser(L"https://elsewhere.test/page.asp"));
    CComPtr<IUnknown> page(static_cast<IOleClientSite*>(site));
    site->Release();
    ASSERT_TRUE(WriteFile(Path("upload.txt"), "x"));
    CComPtr<IEFS> pageEfs;
    CComPtr<IRequest> request;
    CComPtr<IExportDirectory> directory;
    ASSERT_EQ(S_OK, Create(kEFS, &pageEfs));
    ASSERT_EQ(S_OK, Create(kRequest, &request));
    ASSERT_EQ(S_OK, Create(kExportDirectory, &directory));
    for (IUnknown* object : {static_cast<IUnknown*>(pageEfs), static_cast<IUnknown*>(request),
                             static_cast<IUnknown*>(directory)})
        ASSERT_EQ(S_OK, efstest::As<IObjectWithSite>(object)->SetSite(page));
    const CComBSTR file(Path("upload.txt").c_str()), script(L"WScript.Quit(0);"), none(L"");
    long status = 0;
    EXPECT_EQ(E_ACCESSDENIED, pageEfs->UploadFile(0, file, CComBSTR(L"upload"), CComBSTR(L"upload.txt"), 100, &status));
    EXPECT_EQ(E_ACCESSDENIED, request->UploadFile(file, script, none));
    EXPECT_EQ(E_ACCESSDENIED, directory->UploadFile(file, script, none));
    long seconds = 0;
    EXPECT_EQ(E_ACCESSDENIED, pageEfs->SSOSessionTimeRemaining(&seconds));
    // No upload script was written.
    EXPECT_EQ(std::vector<std::string>{"upload.txt"}, Names(exportDir));
}

// Null out pointers are answered here (nothing crosses for them), and names outside the export
// directory are refused with no file made.
TEST_F(AgentMode, BadArgumentsReachNoFile) {
    CComPtr<IEFS> efs;
    CComPtr<IRequest> request;
    CComPtr<IExportDirectory> directory;
    CComPtr<ISSOScript> script;
    ASSERT_EQ(S_OK, Create(kEFS, &efs));
    ASSERT_EQ(S_OK, Create(kRequest, &request));
    ASSERT_EQ(S_OK, Create(kExportDirectory, &directory));
    ASSERT_EQ(S_OK, Create(kScript, &script));
    const CComBSTR text(L"x");
    EXPECT_EQ(E_POINTER, efs->SSOSessionTimeRemaining(nullptr));
    EXPECT_EQ(E_POINTER, efs->SSOGetUserName(1, 1, nullptr));
    EXPECT_EQ(E_POINTER, request->RequestContent(text, nullptr));
    EXPECT_EQ(E_POINTER, request->EnqueueTextRequest(text, CComVariant(), nullptr));
    EXPECT_EQ(E_POINTER, directory->ListFiles(CComVariant(), nullptr));
    EXPECT_EQ(E_POINTER, directory->OpenFile(text, ACCESS_READ, nullptr));
    EXPECT_EQ(E_POINTER, script->PlaybackByUser(0, text, text, text, text, text, nullptr));

    const std::string parent = exportDir.substr(0, exportDir.rfind('\\'));
    const std::vector<std::string> before = Names(parent);
    const std::wstring longName = std::wstring(300, L'a') + L".txt";
    for (const wchar_t* name : {L"..\\outside.txt", L"C:\\windows\\temp\\outside.txt", L"\\\\server\\share\\outside.txt",
                                L"CON", longName.c_str()}) {
        CComPtr<IDispatch> file;
        EXPECT_TRUE(FAILED(directory->OpenFile(CComBSTR(name), ACCESS_WRITE, &file))) << efstest::Narrow(name);
        EXPECT_FALSE(file);
        EXPECT_TRUE(FAILED(directory->DeleteFile(CComBSTR(name)))) << efstest::Narrow(name);
    }
    EXPECT_TRUE(Names(exportDir).empty());
    EXPECT_EQ(before, Names(parent));
    EXPECT_FALSE(Exists("C:\\windows\\temp\\outside.txt"));
}

// Run by the failure test below, in a child process whose ieframe.dll stand-in fails the question.
TEST(AgentModeChild, DISABLED_WhereTheProtectedModeQuestionFails) {
    corvtest::Apartment apartment;
    EXPECT_EQ(E_FAIL, Creation(kEFS));
    EXPECT_EQ(E_FAIL, Creation(kScript));
    // The request queue and the export directory take the failure for "no", and work here.
    EXPECT_EQ(S_OK, Creation(kRequest));
    EXPECT_EQ(S_OK, Creation(kExportDirectory));
}

TEST(AgentModeFailures, TheProtectedModeQuestionFails) {
    SetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", "0x80004005");
    corvtest::Child child(corvtest::ThisProgramName().c_str(),
                          "--gtest_also_run_disabled_tests "
                          "--gtest_filter=AgentModeChild.DISABLED_WhereTheProtectedModeQuestionFails");
    SetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", "yes");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(0, child.Wait());
}

// CorvUser unregistered, and registered again whatever the test found.
class CorvUserUnregistered {
public:
    CorvUserUnregistered() { m_result = corvtest::RunProgram(std::string("\"") + CORV_CORVUSER_EXE + "\" -UnregServer"); }
    ~CorvUserUnregistered() { EXPECT_EQ(0u, corvtest::RunProgram(std::string("\"") + CORV_CORVUSER_EXE + "\" -RegServer")); }
    DWORD result() const { return m_result; }

private:
    DWORD m_result;
};

TEST(AgentModeFailures, WithoutCorvUserNoObjectIsMade) {
    corvtest::Apartment apartment;
    ASSERT_TRUE(WaitForNoCorvUser());
    CorvUserUnregistered unregistered;
    ASSERT_EQ(0u, unregistered.result());
    for (const wchar_t* progId : {kEFS, kRequest, kExportDirectory, kScript})
        EXPECT_EQ(REGDB_E_CLASSNOTREG, Creation(progId)) << efstest::Narrow(progId);
}

}  // namespace
