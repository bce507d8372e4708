// Playback through the script object made in this process: Wine's wscript.exe runs the real
// bootstrap, which fetches the service stand-in's playback script; that script posts every
// argument of its command line back to the stand-in ("/played"), so the test sees what a carrier's
// playback script would receive.
#include <gtest/gtest.h>

#include "CSSOScript.h"
#include "ChildProcess.h"
#include "EFSTestSupport.h"
#include "PlaybackBootstrap.h"
#include "PlaybackTestSupport.h"
#include "ServicesTestSupport.h"
#include "UiDriver.h"

namespace {

using namespace servicestest;
using namespace playbacktest;

const int kPlayTimeoutMs = 30000;

class Playback : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        user.SetDWORD("TestFlags", 0x04);  // no login needed, unless a test clears it
        script = Make<CSSOScript, ISSOScript>();
        ASSERT_TRUE(script);
    }
    void TearDown() override {
        EndScriptHosts();
        script.Release();
        ExportDirTest::TearDown();
    }

    HRESULT Add(const std::wstring& name, const std::wstring& value) {
        long status = -1;
        HRESULT hr = script->AddParameter(CComBSTR(static_cast<int>(name.size()), name.data()),
                                          CComBSTR(static_cast<int>(value.size()), value.data()), &status);
        if (hr == S_OK) {
            EXPECT_EQ(0, status);
        }
        return hr;
    }
    void AddServer(const std::string& url) { ASSERT_EQ(S_OK, Add(L"server", Wide(url))); }

    std::wstring Play(const wchar_t* scriptName = L"main", const std::wstring& userName = L"amy",
                      const std::wstring& password = L"pw", const std::wstring& pin = L"1234") {
        CComBSTR status;
        EXPECT_EQ(S_OK, script->PlaybackByUser(0, CComBSTR(scriptName),
                                               CComBSTR(static_cast<int>(userName.size()), userName.data()),
                                               CComBSTR(static_cast<int>(password.size()), password.data()),
                                               CComBSTR(static_cast<int>(pin.size()), pin.data()), CComBSTR(L"ACME"),
                                               &status));
        return status.m_str ? std::wstring(status.m_str, status.Length()) : std::wstring(L"(null)");
    }

    // The playback ran: the stand-in's script reported its arguments.
    std::vector<std::wstring> Played() {
        EXPECT_EQ(1, stub.WaitForCount("/played", 1, kPlayTimeoutMs));
        return PlayedArguments(stub);
    }

    // Nothing was started: no script host, no request at the stand-in.
    void ExpectNothingStarted() {
        EXPECT_TRUE(ScriptHostsOfThisProcess().empty());
        EXPECT_EQ(0, stub.Count("/cpscript.asp"));
        EXPECT_FALSE(Exists(Path(kPlaybackBootstrapName)));
    }

    std::string Bootstrap() const { return Path(kPlaybackBootstrapName); }

    CComPtr<ISSOScript> script;
};

TEST_F(Playback, TheScriptGetsEveryArgumentWhole) {
    AddServer(stub.HttpsUrl());
    const std::pair<std::wstring, std::wstring> parameters[] = {
        {L"carrier", L"A&B C"},
        {L"scriptName", L"main"},
        {L"blanks", L" two  words "},
        {L"slashes", L"a/b /c"},
        {L"folder", L"C:\\Program Files\\"},
        {L"empty", L""},
        {L"letters", L"\u0394\u03ad\u03bb\u03c4\u03b1 \u4e2d\u6587 \u0161"},
        {L"injected", L"x /server:https://evil.test /su:mallory"},
    };
    for (const auto& p : parameters) ASSERT_EQ(S_OK, Add(p.first, p.second));

    EXPECT_TRUE(Play(L"MAIN", L"amy o'neil", L"p w/\\", L"\u00e9 1") == L"");
    std::vector<std::wstring> expected = {L"/su:amy o'neil", L"/sw:p w/\\", L"/sp:\u00e9 1", L"/sc:",
                                          L"/server:" + Wide(stub.HttpsUrl())};
    for (const auto& p : parameters) expected.push_back(L"/" + p.first + L":" + p.second);
    const std::vector<std::wstring> played = Played();
    EXPECT_TRUE(played == expected) << Joined(played);

    // The bootstrap asked for the carrier's script with its texts encoded.
    std::string query;
    ASSERT_TRUE(stub.LastRequest("/cpscript.asp", "query", &query));
    EXPECT_EQ("carrier=A%26B%20C&scriptNm=main", query);
    EXPECT_EQ(kPlaybackBootstrap, ReadFile(Bootstrap()));
}

TEST_F(Playback, TheLogNeverShowsTheCredentials) {
    corvtest::ScratchFolder logFolder("playback-log");
    user.SetDWORD("LogLevel", 1);
    const std::string log = logFolder / "client.log";
    RzUtilsStartLogging(log.c_str());
    AddServer(stub.HttpsUrl());
    EXPECT_TRUE(Play(L"main", L"amy", L"Secret-Pass-77", L"PIN-4242") == L"");
    Played();
    corvtest::LogBesideProgram();
    const std::string text = ReadFile(log);
    EXPECT_NE(std::string::npos, text.find("createprocess:")) << text;
    EXPECT_NE(std::string::npos, text.find("/sw:****")) << text;
    EXPECT_EQ(std::string::npos, text.find("Secret-Pass-77")) << text;
    EXPECT_EQ(std::string::npos, text.find("PIN-4242")) << text;
}

TEST_F(Playback, RefusedArgumentsAreNeverStored) {
    AddServer(stub.HttpsUrl());
    const std::pair<std::wstring, std::wstring> refused[] = {
        {L"su", L"mallory"}, {L"SW", L"x"}, {L"d", L""}, {L"server", L"https://evil.test"},
        {L"Server", Wide(stub.HttpsUrl())}, {L"a b", L"x"}, {L"a:b", L"x"}, {L"q", L"say \"hi\""},
        {L"crlf", L"a\r\n/su:mallory"},
    };
    for (const auto& r : refused) EXPECT_EQ(E_INVALIDARG, Add(r.first, r.second)) << Utf8(r.first);
    EXPECT_TRUE(Play() == L"");
    const std::vector<std::wstring> played = Played();
    const std::vector<std::wstring> expected = {L"/su:amy", L"/sw:pw", L"/sp:1234", L"/sc:",
                                                L"/server:" + Wide(stub.HttpsUrl())};
    EXPECT_TRUE(played == expected) << Joined(played);
}

TEST_F(Playback, TheTestFlagAddsTheDebugSwitchLast) {
    user.SetDWORD("TestFlags", 0x04 | 0x02);
    AddServer(stub.HttpsUrl());
    EXPECT_TRUE(Play() == L"");
    const std::vector<std::wstring> played = Played();
    ASSERT_EQ(6u, played.size()) << Joined(played);
    EXPECT_TRUE(played.back() == L"/d");
}

TEST_F(Playback, CredentialsWithQuotesOrControlCharactersStartNothing) {
    AddServer(stub.HttpsUrl());
    const std::wstring values[3][3] = {
        {L"a\"b", L"pw", L"1"}, {L"amy", L"pw\r\n/server:x", L"1"}, {L"amy", L"pw", L"\t1"}};
    for (const auto& v : values) EXPECT_TRUE(Play(L"main", v[0], v[1], v[2]) == CSSOScript::kValueRefused);
    ExpectNothingStarted();
}

TEST_F(Playback, OnlyTheServiceServerOverHttpsPlays) {
    const std::string https = stub.HttpsUrl(), http = stub.HttpUrl();
    const std::string hostPort = https.substr(strlen("https://"));
    const std::string refused[] = {
        "",  // no server at all
        http,
        "https://localhost:" + std::to_string(stub.HttpPort()),
        "https://user@" + hostPort,
        "https://elsewhere.test:" + std::to_string(stub.HttpsPort()),
        "https://" + hostPort + "\\@elsewhere.test",
    };
    for (const std::string& server : refused) {
        long status = 0;
        ASSERT_EQ(S_OK, script->ClearParameters(&status));
        if (!server.empty()) AddServer(server);
        EXPECT_TRUE(Play() == CSSOScript::kServerRefused) << server;
    }
    ExpectNothingStarted();

    // Without a scheme the server is read as https.
    long status = 0;
    ASSERT_EQ(S_OK, script->ClearParameters(&status));
    AddServer(hostPort);
    EXPECT_TRUE(Play() == L"");
    EXPECT_EQ(5u, Played().size());
}

TEST_F(Playback, OnlyTheTwoScriptNamesPlay) {
    AddServer(stub.HttpsUrl());
    for (const wchar_t* name : {L"other", L"", L"main2", L"mai"})
        EXPECT_TRUE(Play(name) == CSSOScript::kNoSuchScript) << Utf8(name);
    ExpectNothingStarted();
    int played = 0;
    for (const wchar_t* name : {L"Main", L"AUTOVELORA"}) {
        EXPECT_TRUE(Play(name) == L"") << Utf8(name);
        ++played;
        EXPECT_EQ(played, stub.WaitForCount("/played", played, kPlayTimeoutMs)) << Utf8(name);
    }
}

TEST_F(Playback, TheBootstrapIsOursWhateverTheFileHeld) {
    AddServer(stub.HttpsUrl());
    // A file of other bytes (it would receive the password) is written over.
    ASSERT_TRUE(WriteFile(Bootstrap(), "WScript.Echo('not ours');\r\n"));
    EXPECT_TRUE(Play() == L"");
    Played();
    EXPECT_EQ(kPlaybackBootstrap, ReadFile(Bootstrap()));

    // Our own file is used as it is.
    ASSERT_TRUE(WaitForScriptHosts(kPlayTimeoutMs));
    FILETIME old = {};
    ULARGE_INTEGER t;
    t.QuadPart = 130000000000000000ULL;  // 2012
    old.dwLowDateTime = t.LowPart;
    old.dwHighDateTime = t.HighPart;
    {
        HANDLE file = CreateFileA(Bootstrap().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
        CloseHandle(file);
    }
    EXPECT_TRUE(Play() == L"");
    EXPECT_EQ(2, stub.WaitForCount("/played", 2, kPlayTimeoutMs));
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExA(Bootstrap().c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(old.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(old.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime);
}

TEST_F(Playback, ABootstrapThatCannotBeWrittenStartsNothing) {
    AddServer(stub.HttpsUrl());
    ASSERT_TRUE(CreateDirectoryA(Bootstrap().c_str(), nullptr));
    EXPECT_TRUE(Play() == CSSOScript::kBootstrapFailed);
    EXPECT_TRUE(ScriptHostsOfThisProcess().empty());
    EXPECT_EQ(0, stub.Count("/cpscript.asp"));
    RemoveDirectoryA(Bootstrap().c_str());
}

TEST_F(Playback, TheScriptHostInheritsNoHandleOfTheCaller) {
    AddServer(stub.HttpsUrl());
    corvtest::StubAnswer slow;
    slow.handler = "playback";
    slow.delayMs = 8000;
    stub.SetAnswer("/cpscript.asp", slow);
    InheritablePipe pipe;
    EXPECT_TRUE(Play() == L"");
    // With no other holder of the write end, the pipe ends at once although the script runs on.
    EXPECT_TRUE(pipe.BreaksWhenClosed());
    EXPECT_EQ(0, stub.Count("/played"));
    EXPECT_EQ(5u, Played().size());
}

// What the served script must look like to be run: only a complete 200 answer with a text.
TEST_F(Playback, OnlyACompleteAnswerIsRun) {
    AddServer(stub.HttpsUrl());
    struct Case {
        const char* name;
        corvtest::StubAnswer answer;
    };
    std::vector<Case> cases;
    for (int status : {404, 500}) {
        corvtest::StubAnswer a;
        a.status = status;
        a.handler = "playback";
        cases.push_back({status == 404 ? "404" : "500", a});
    }
    corvtest::StubAnswer empty;
    cases.push_back({"empty", empty});
    corvtest::StubAnswer moved;
    moved.status = 302;
    cases.push_back({"302 without a target", moved});
    moved.headers = {"Location: " + stub.HttpsUrl() + "/missing.asp"};
    cases.push_back({"302 to a missing page", moved});
    // The whole script arrives, but less than announced: the connection broke.
    corvtest::StubAnswer cut;
    cut.handler = "playback";
    cut.contentLength = 100000;
    cases.push_back({"cut short", cut});

    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub.SetAnswer("/cpscript.asp", c.answer);
        EXPECT_TRUE(Play() == L"");
        EXPECT_TRUE(WaitForScriptHosts(kPlayTimeoutMs));
        EndScriptHosts();
        EXPECT_EQ(++requests, stub.Count("/cpscript.asp"));
        EXPECT_EQ(0, stub.Count("/played"));
    }
}

// The bootstrap run by itself, as anyone could start it: it fetches only over https, and builds
// the address of the carrier's script from its arguments.
TEST_F(Playback, TheBootstrapAloneKeepsToHttps) {
    BootstrapStep step;
    ASSERT_EQ(S_OK, EnsurePlaybackBootstrap(Bootstrap().c_str(), &step));
    const std::string https = stub.HttpsUrl(), hostPort = https.substr(strlen("https://"));
    struct Case {
        std::string arguments;
        DWORD exitCode;
        const char* query;  // of the request for the carrier's script; nullptr: no request
    } cases[] = {
        {"/server:" + stub.HttpUrl(), 1, nullptr},
        {"/server:ftp://" + hostPort, 1, nullptr},
        {"/carrier:ACME", 1, nullptr},
        {"/SERVER:" + hostPort + " /Carrier:\"A&B =C\" /scriptname:x", 0, "carrier=A%26B%20%3DC&scriptNm=x"},
        {"/server:" + https + "/", 0, "carrier=&scriptNm="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        stub.Reset();
        const std::string command = "\"" + std::string(GetWScriptExePath()) + "\" \"" + Bootstrap() + "\" " + c.arguments;
        EXPECT_EQ(c.exitCode, corvtest::RunProgram(command, kPlayTimeoutMs));
        EXPECT_EQ(c.query ? 1 : 0, stub.Count("/cpscript.asp"));
        std::string query;
        if (c.query && stub.LastRequest("/cpscript.asp", "query", &query)) {
            EXPECT_EQ(c.query, query);
            EXPECT_EQ(1, stub.Count("/played"));
        }
    }
}

// The login gate, with the profile's credential store set aside and option 'A'.
class PlaybackLogin : public Playback {
protected:
    void SetUp() override {
        Playback::SetUp();
        user.SetDWORD("TestFlags", 0);
        user.SetString("SSOOption", "A");
        AddServer(stub.HttpsUrl());
    }
    efstest::ProductStoreAside m_store;
};

TEST_F(PlaybackLogin, ALoggedInUserPlays) {
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, script->ObtainSSOObject(&unknown));
    CComQIPtr<IEFS> efs(unknown);
    ASSERT_TRUE(efs);
    ASSERT_EQ(S_OK, efs->SSOCreateDB(CComBSTR(L"playuser"), CComBSTR(L"Play-Pass-1"), nullptr));
    long session = 0;
    ASSERT_EQ(S_OK, efs->SSOLogin(CComBSTR(L"playuser"), CComBSTR(L"Play-Pass-1"), &session));
    ASSERT_NE(0, session);
    EXPECT_TRUE(Play() == L"");
    EXPECT_EQ(5u, Played().size());
}

TEST_F(PlaybackLogin, WithoutALoginTheUserIsAskedAndCancelStartsNothing) {
    corvtest::UiDriver driver("window #32770 \"Log in to Corvanelink\" click 2 gone");
    EXPECT_TRUE(Play() == CSSOScript::kNotLoggedIn);
    EXPECT_EQ(0, driver.Finish());
    ExpectNothingStarted();
}

TEST_F(PlaybackLogin, TheOneProductWithoutStoreNeedsNoLogin) {
    user.SetString("DOVProduct", "E");
    user.SetString("SSOOption", "");
    RzUtilsRefreshExportDir();
    // That product's export directory is a folder of its own in the application data.
    CStringA folder;
    RzUtilsGetExportDir(&folder, true);
    const bool made = CreateDirectoryA(folder, nullptr) != FALSE;
    const std::string bootstrap = std::string(folder.GetString()) + kPlaybackBootstrapName;
    const std::wstring status = Play();
    EXPECT_TRUE(status == L"") << Utf8(status);
    EXPECT_EQ(5u, Played().size());
    EXPECT_TRUE(WaitForScriptHosts(kPlayTimeoutMs));
    EXPECT_TRUE(DeleteFileA(bootstrap.c_str()));
    if (made) RemoveDirectoryA(folder);
}

}  // namespace
