// The server-backed mode through the credential manager made by class id (CorvCli.dll as the
// prefix registers it), with the service stand-in as the login server: the login and its answers
// by server version, the version query, the carrier download and its refresh, a second process on
// the same list, the list's protection, the administration, configuration and quick-link pages,
// and the file upload. After every test the client log holds none of the marker secrets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CredentialListText.h"
#include "HttpTestSupport.h"
#include "ImportPatch.h"
#include "KWServerProxyThread.h"
#include "KWServerRequest.h"
#include "KWServerTestSupport.h"
#include "LoginTestData.h"
#include "SystemDictionary.h"

namespace {

using corvtest::StubAnswer;
using efstest::LastError;
using kwtest::KWServerTest;

// The login page on servers reached by the newer path; older ones, or those whose version is
// unknown, get kLoginOld.
const char kLoginWeb[] = "/CVLMWeb/CVLMLogin.aspx";
const char kLoginOld[] = "/CVLM/CVLMLogin.aspx";
const char kCarriersWeb[] = "/CVLMWeb/CVLMGetCarrierLogin.aspx";
const char kVersionPage[] = "/CVLMWeb/KWServerInfo.aspx";

StubAnswer Body(const std::string& body, int status = 200) {
    StubAnswer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

StubAnswer Dropped() {
    StubAnswer answer;
    answer.drop = true;
    return answer;
}

// A null BSTR shows as "(null)", keeping it apart from an empty value in the texts Read joins.
std::string Text(BSTR text) { return text ? std::string(CStringA(text).GetString()) : std::string("(null)"); }

TEST_F(KWServerTest, LoginAnswersByServerVersion) {
    const std::string success = "ZEPLOGINSUCCEEDED";
    const struct {
        const char* version;  // what the version page answers
        const char* page;     // where the login goes
        StubAnswer answer;
        bool loggedIn;
        unsigned long error;
        const char* role;
    } cases[] = {
        {"4.0.2.0", kLoginWeb, Body(success + ":Manager"), true, SSOERR_OK, "Manager"},
        {"4.0.2.0", kLoginWeb, Body("<b>" + success + "</b> role:Supervisor:Lead"), true, SSOERR_OK, "Lead"},
        {"4.0.2.0", kLoginWeb, Body("x" + success), true, SSOERR_OK, "Old"},
        {"4.0.2.0", kLoginWeb, Body("SSOERR_INACTIVEDAYS_EXCEEDED"), false, SSOERR_INACTIVEDAYS_EXCEEDED, "Old"},
        {"4.0.2.0", kLoginWeb, Body("SSOERR_TOO_MANY_FAILED_LOGINS"), false, SSOERR_TOO_MANY_FAILED_LOGINS, "Old"},
        {"4.0.2.0", kLoginWeb, Body("LOGIN FAILED"), false, SSOERR_BAD_LOGIN, "Old"},
        {"4.0.2.0", kLoginWeb, Body(success, 500), false, SSOERR_OK, "Old"},
        {"4.0.2.0", kLoginWeb, Dropped(), false, SSOERR_OK, "Old"},
        {"4.0.1.0", kLoginWeb, Body(success + ":Clerk"), true, SSOERR_OK, "Clerk"},
        {"4.0.1.0", kLoginWeb, Body("SSOERR_TOO_MANY_FAILED_LOGINS"), false, SSOERR_BAD_LOGIN, "Old"},
        {"4.0.0.9", kLoginOld, Body(success + ":Agent"), true, SSOERR_OK, "Agent"},
        {"4.0.0.9", kLoginOld, Body("SSOERR_INACTIVEDAYS_EXCEEDED"), false, SSOERR_BAD_LOGIN, "Old"},
        {"4.0.x", kLoginOld, Body(success + ":Agent"), true, SSOERR_OK, "Agent"},
        {"", kLoginOld, Body("SSOERR_TOO_MANY_FAILED_LOGINS"), false, SSOERR_BAD_LOGIN, "Old"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.version) + " " + c.page + " " + c.answer.body;
        // Stub, mapping and Role are reset per case, so each login asks the version afresh and an
        // untouched Role reads back as "Old".
        stub.Reset();
        stub.SetAnswer(kVersionPage, Body(c.version));
        stub.SetAnswer(c.page, c.answer);
        kwtest::ResetMapping(view());
        user.SetString("Role", "Old");
        const long handle = Login();
        EXPECT_EQ(c.loggedIn, handle != 0) << name;
        EXPECT_EQ(c.error, LastError(efs)) << name;
        EXPECT_EQ(c.role, user.GetText("Role")) << name;
        EXPECT_EQ(1, stub.Count(c.page)) << name;
        EXPECT_EQ(0, stub.Count(c.page == kLoginWeb ? kLoginOld : kLoginWeb)) << name;
        VARIANT_BOOL loggedIn = VARIANT_FALSE;
        EXPECT_EQ(S_OK, efs->LoggedIn(&loggedIn));
        EXPECT_EQ(c.loggedIn, loggedIn == VARIANT_TRUE) << name;
        if (handle != 0) {
            EXPECT_EQ(S_OK, efs->SSOLogOut(handle));
        }
    }
}

TEST_F(KWServerTest, ThePasswordGoesOutEncodedAndIsAccepted) {
    // The stand-in's account in UTF-8; the client sends cp1252 bytes, percent-encoded.
    ASSERT_TRUE(stub.AddAccount("agent \xC3\xA9", "p&w=d+%#\xC3\xA9 ", "Agent", kwtest::kCarrierText));
    // The expected query shows spaces as %20 rather than "+", each reserved character
    // percent-encoded, and é as the single cp1252 byte %E9.
    const long handle = Login(L"agent \u00E9", L"p&w=d+%#\u00E9 ");
    EXPECT_NE(0, handle) << std::hex << LastError(efs);
    std::string query;
    ASSERT_TRUE(stub.LastRequest(kLoginWeb, "query", &query));
    EXPECT_EQ(std::string("username=agent%20%E9&pwd=p%26w%3Dd%2B%25%23%E9%20&clientversion=") + kwtest::kClientVersion,
              query);
    // The carrier download sends the session's login the same way.
    long site = 0;
    EXPECT_EQ(S_OK, efs->SSOGetSiteHandle(handle, CComBSTR(L"acme"), &site));
    EXPECT_NE(0, site);
    ASSERT_TRUE(stub.LastRequest(kCarriersWeb, "query", &query));
    // Position 0 means the carrier query starts with the same encoded username and pwd as the
    // login.
    EXPECT_EQ(0u, query.find("username=agent%20%E9&pwd=p%26w%3Dd%2B%25%23%E9%20&"));
}

TEST_F(KWServerTest, TheLoginPagesNeverGoThroughTheBrowserCache) {
    // WinHTTP gets no answer through a proxy that nothing serves. MSXML's request object, which
    // would go without the proxy, keeps the URL and the answer in WinINet's cache: it is not used.
    ASSERT_TRUE(AddAccount(kwtest::kCarrierText));
    view()->secureFlag = 1;
    view()->serverVersion = kwtest::kVersion4020;
    StoreProxyField(view()->proxy, ("127.0.0.1:" + std::to_string(corvtest::DeadLoopbackPort())).c_str());
    view()->proxyState = 1;
    EXPECT_EQ(0, Login());
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_OK), LastError(efs));
    EXPECT_EQ(0, stub.Count(kLoginWeb));
}

TEST_F(KWServerTest, TheVersionIsAskedUntilItParses) {
    // A parsable version is asked once across the three logins and kept. An unparsable or failed
    // answer is asked again at every login, and serverVersion stays at ~0ULL.
    const struct {
        StubAnswer answer;
        int asked;         // by three requests
        const char* page;  // where the logins go
        int askedAtMost;   // when the platform may ask more than once for one request
    } cases[] = {
        {Body("4.0.2.0"), 1, kLoginWeb, 1},
        {Body("4.0.0.1"), 1, kLoginOld, 1},
        {Body("4.0.x"), 3, kLoginOld, 3},
        {Body(""), 3, kLoginOld, 3},
        {Body("<html><body>Server Error</body></html>"), 3, kLoginOld, 3},
        {Body("4.0.2.0", 500), 3, kLoginOld, 3},
        // WinHTTP gets no answer: MSXML's request object asks once more each time; now and then
        // one more goes out (7 seen under emulation), as WinHTTP sends a request again once when
        // the kept-alive connection it went out on closes without an answer.
        {Dropped(), 6, kLoginOld, 9},
    };
    ASSERT_TRUE(AddAccount(kwtest::kCarrierText));
    for (const auto& c : cases) {
        stub.Reset();
        ASSERT_TRUE(AddAccount(kwtest::kCarrierText));
        stub.SetAnswer(kVersionPage, c.answer);
        kwtest::ResetMapping(view());
        for (int i = 0; i < 3; ++i) {
            const long handle = Login();
            EXPECT_NE(0, handle) << c.answer.body;
            efs->SSOLogOut(handle);
        }
        const int asked = stub.Count(kVersionPage);
        EXPECT_GE(asked, c.asked) << c.answer.body;
        EXPECT_LE(asked, c.askedAtMost) << c.answer.body;
        EXPECT_EQ(3, stub.Count(c.page)) << c.answer.body;
        // The version is stored only in the cases where it was asked just once.
        EXPECT_EQ(c.asked == 1, view()->serverVersion != ~0ULL) << c.answer.body;
    }
}

TEST_F(KWServerTest, TheTestFlagKeepsTheVersionUnasked) {
    // With TestFlags at 0x40 no version request goes out: the old login page is used, the version
    // stays ~0ULL and the secure flag stays 0.
    user.SetDWORD("TestFlags", 0x40);
    ASSERT_TRUE(AddAccount(kwtest::kCarrierText));
    const long handle = Login();
    EXPECT_NE(0, handle);
    EXPECT_EQ(0, stub.Count(kVersionPage));
    EXPECT_EQ(1, stub.Count(kLoginOld));
    EXPECT_EQ(~0ULL, view()->serverVersion);
    EXPECT_EQ(0u, view()->secureFlag);
    // The version is none, not 0: the client's version goes along.
    std::string query;
    ASSERT_TRUE(stub.LastRequest(kLoginOld, "query", &query));
    EXPECT_NE(std::string::npos, query.find(std::string("&clientversion=") + kwtest::kClientVersion));
}

TEST_F(KWServerTest, AddressesOfTheLoginServer) {
    // With a version at or above kVersion4010, the login is https on the default port at the
    // CVLMWeb path. Below it, the login is http on port 5050 when CVLMServerPort is 0, or on the
    // configured port otherwise. The admin page is always CVLMWeb/Login.aspx with no port, its
    // scheme following the secure flag. An empty server gives empty URLs.
    const struct {
        const char* server;
        DWORD port;
        ULONGLONG version;
        const char* login;
        const char* admin;
    } cases[] = {
        {"kw.example.com", 0, kwtest::kVersion4010, "https://kw.example.com/CVLMWeb/CVLMLogin.aspx",
         "https://kw.example.com/CVLMWeb/Login.aspx"},
        {"kw.example.com", 0, 0x0004000000000009ULL, "http://kw.example.com:5050/CVLM/CVLMLogin.aspx",
         "http://kw.example.com/CVLMWeb/Login.aspx"},
        {"kw.example.com", 6060, 0x0004000000000009ULL, "http://kw.example.com:6060/CVLM/CVLMLogin.aspx",
         "http://kw.example.com/CVLMWeb/Login.aspx"},
        {"", 0, kwtest::kVersion4010, "", ""},
    };
    for (const auto& c : cases) {
        user.SetString("CVLMServer", c.server);
        user.SetDWORD("CVLMServerPort", c.port);
        view()->secureFlag = c.version >= kwtest::kVersion4010 ? 1 : 0;
        view()->serverVersion = c.version;
        EXPECT_EQ(c.login, std::string(KWServerPageURL(view()->secureFlag != 0, kKWLoginPage).GetString())) << c.server;
        CComBSTR admin;
        EXPECT_EQ(S_OK, efs->GetWebAdminURL(&admin));
        EXPECT_EQ(c.admin, Text(admin)) << c.server;
    }
    // The version was put in the mapping by each case, so URLs are built without a version query.
    EXPECT_EQ(0, stub.Count(kVersionPage)) << "a known version is not asked again";
}

// The carriers of a login, read by handle, by dictionary and listed.
class Carriers : public KWServerTest {
protected:
    long LoginWith(const std::string& carriers) {
        EXPECT_TRUE(AddAccount(carriers));
        const long handle = Login();
        EXPECT_NE(0, handle);
        return handle;
    }
    // The carrier's four texts joined by "|"; "" when it is not found.
    std::string Read(long session, const wchar_t* key) {
        long site = 0;
        EXPECT_EQ(S_OK, efs->SSOGetSiteHandle(session, CComBSTR(key), &site));
        if (site == 0) return "";
        CComBSTR values[4];
        efs->SSOGetUserName(session, site, &values[0]);
        efs->SSOGetPassword(session, site, &values[1]);
        efs->SSOGetPIN(session, site, &values[2]);
        efs->SSOGetComment(session, site, &values[3]);
        return Text(values[0]) + "|" + Text(values[1]) + "|" + Text(values[2]) + "|" + Text(values[3]);
    }
    int Downloads() const { return stub.Count(kCarriersWeb); }
    // Moves the download tick back 120001 ms, one past two minutes, so the next read downloads
    // again; unsigned DWORD arithmetic keeps this right across a tick wrap.
    void AgeTheList() { view()->downloadTick = GetTickCount() - 120001; }
};

const char kAcme[] = "acme-user|AcmePw-Rt5|PinX-k4w|Cmnt-Wv9h";

// Carrier names are matched by case ("ACME" is not found), value names are not ("Comment" reads
// back under "comment"), and an unknown value name comes back empty. Sites and values are served
// from the first download until the list ages.
TEST_F(Carriers, CarrierTextIsDownloadedOnceAndAgainAfterTwoMinutes) {
    const long session = LoginWith(kwtest::kCarrierText);
    EXPECT_EQ(0, Downloads()) << "the login downloads nothing";
    EXPECT_EQ(kAcme, Read(session, L"acme"));
    EXPECT_EQ("beta-user|BetaPw-Lm3||", Read(session, L"Beta Co"));
    EXPECT_EQ("", Read(session, L"ACME"));
    EXPECT_EQ(SSOERR_SITE_NOT_FOUND, LastError(efs));
    EXPECT_EQ(1, Downloads());

    CComPtr<IDictionary> sites = efstest::NewDictionary();
    ASSERT_EQ(S_OK, efs->GetSites(session, sites, SSOMATCH_ANY, nullptr));
    EXPECT_EQ((std::vector<std::string>{"acme", "Beta Co"}), efstest::Items(sites));
    CComPtr<IDictionary> values = efstest::NewDictionary({"pwd", "Comment", "other"});
    ASSERT_EQ(S_OK, efs->GetSiteValues(session, CComBSTR(L"acme"), values));
    EXPECT_EQ("AcmePw-Rt5", efstest::Item(values, "pwd"));
    EXPECT_EQ("Cmnt-Wv9h", efstest::Item(values, "comment"));
    EXPECT_EQ("", efstest::Item(values, "other"));
    EXPECT_EQ(1, Downloads());

    AgeTheList();
    EXPECT_EQ(kAcme, Read(session, L"acme"));
    EXPECT_EQ(2, Downloads());
    EXPECT_EQ(kAcme, Read(session, L"acme"));
    EXPECT_EQ(2, Downloads());
}

TEST_F(Carriers, TheExportFormIsImported) {
    // Entities are decoded ("&amp;" gives "&"), and an entry whose field holds an encoded line
    // break is dropped whole.
    const long session = LoginWith(
        "<SSODB><SSOEntry><Carrier>acme</Carrier><Name>acme-user</Name><Pwd>AcmePw-Rt5</Pwd><PIN>PinX-k4w</PIN>"
        "<Cmnt>Cmnt-Wv9h</Cmnt><Type/></SSOEntry>"
        "<SSOEntry><Carrier>Beta Co</Carrier><Name>beta-user</Name><Pwd>BetaPw&amp;Lm3</Pwd></SSOEntry>"
        "<SSOEntry><Carrier>broken</Carrier><Name>a&#13;b</Name><Pwd>p</Pwd></SSOEntry></SSODB>");
    EXPECT_EQ(kAcme, Read(session, L"acme"));
    EXPECT_EQ("beta-user|BetaPw&Lm3||", Read(session, L"Beta Co"));
    EXPECT_EQ("", Read(session, L"broken")) << "a field with a line break is left out";
    CComPtr<IDictionary> sites = efstest::NewDictionary();
    ASSERT_EQ(S_OK, efs->GetSites(session, sites, SSOMATCH_ANY, nullptr));
    EXPECT_EQ((std::vector<std::string>{"acme", "Beta Co"}), efstest::Items(sites));
    EXPECT_EQ(1, Downloads());

    // A document that does not read keeps the last list.
    stub.SetAnswer(kCarriersWeb, Body("<SSODB><SSOEntry><Carrier>acme</Carrier><Pwd>other"));
    AgeTheList();
    EXPECT_EQ(kAcme, Read(session, L"acme"));
    EXPECT_EQ(2, Downloads());
}

TEST_F(Carriers, SitesAreListedByMatch) {
    // A prefix or contains match ignores case ("ab" matches "Abc"), SSOMATCH_ANY ignores the
    // value, and type 3 lists nothing. The "MULTI:" entry is listed by no case.
    const long session = LoginWith(
        "ZEPLOGINSUCCEEDED}:CARRIER: Abc\ru\rp\r\r\r\nCARRIER:abd\ru\rp\r\r\r\nCARRIER:xab\ru\rp\r\r\r\n"
        "CARRIER:MULTI: \ru\rp\r\r\r\n");
    const struct {
        long type;
        const wchar_t* value;
        std::vector<std::string> keys;
    } cases[] = {
        {SSOMATCH_PREFIX, L"ab", {"Abc", "abd"}},
        {SSOMATCH_CONTAINS, L"ab", {"Abc", "abd", "xab"}},
        {SSOMATCH_ANY, L"zz", {"Abc", "abd", "xab"}},
        {3, L"ab", {}},
    };
    for (const auto& c : cases) {
        // The dictionary starts with an item, so each case also shows that GetSites empties it
        // first.
        CComPtr<IDictionary> sites = efstest::NewDictionary({"left over"});
        ASSERT_EQ(S_OK, efs->GetSites(session, sites, static_cast<SSOMATCHTYPE>(c.type), CComBSTR(c.value)));
        EXPECT_EQ(c.keys, efstest::Items(sites)) << c.type;
    }
    EXPECT_EQ(1, Downloads());
}

TEST_F(Carriers, AFailedDownloadKeepsTheLastListAndTriesAgain) {
    const long session = LoginWith(kwtest::kCarrierText);
    EXPECT_EQ(kAcme, Read(session, L"acme"));
    StubAnswer truncated = Body("ZEPLOGINSUCCEEDED}:CARRIER: acme\rother\rother\r\r\r\n");
    // The declared length is larger than the body, so the answer ends short of what it announces.
    truncated.contentLength = 400;
    // The failures are: a 500, no answer, a short body, a missing success marker, a missing space
    // after the first "CARRIER:", and a login failure.
    const StubAnswer failures[] = {
        Body(kwtest::kCarrierText, 500),
        Dropped(),
        truncated,
        Body("}:CARRIER: acme\rother\rother\r\r\r\n"),
        Body("ZEPLOGINSUCCEEDED}:CARRIER:acme\rother\rother\r\r\r\n"),
        Body("LOGIN FAILED"),
    };
    int downloads = Downloads();
    for (const StubAnswer& failure : failures) {
        stub.SetAnswer(kCarriersWeb, failure);
        AgeTheList();
        EXPECT_EQ(kAcme, Read(session, L"acme")) << failure.body;
        // Each failure costs one download yet still reads the old list; since nothing is stored,
        // the following read downloads again.
        EXPECT_EQ(++downloads, Downloads()) << failure.body;
        // Not stored: the next lookup asks again.
        EXPECT_EQ(kAcme, Read(session, L"acme")) << failure.body;
        EXPECT_EQ(++downloads, Downloads()) << failure.body;
    }
}

TEST_F(Carriers, NoListNoCarrier) {
    stub.SetAnswer(kCarriersWeb, Body("}:CARRIER: acme\ru\rp\r\r\r\n"));
    const long session = LoginWith(kwtest::kCarrierText);
    EXPECT_EQ("", Read(session, L"acme"));
    EXPECT_EQ(SSOERR_SITE_NOT_FOUND, LastError(efs));
    EXPECT_EQ(0u, view()->listLength);
}

TEST_F(Carriers, ALongListIsCut) {
    std::string carriers = "ZEPLOGINSUCCEEDED}:CARRIER: first\ru\rp\r\r\r\n";
    // Filler entries are added 100 at a time until the normalized text passes 70000 characters,
    // then "beyond" is appended after them. The stored list is cut at kMaxCredentialListLength,
    // keeping "first" and losing "beyond".
    while (NormalizeCredentialList(carriers.c_str()).GetLength() < 70000)
        for (int i = 0; i < 100; ++i) carriers += "CARRIER:filler-" + std::to_string(carriers.size()) + "\ru\rp\r\r\r\n";
    carriers += "CARRIER:beyond\ru\rp\r\r\r\n";
    stub.SetAnswer(kCarriersWeb, Body(carriers));
    const long session = LoginWith(kwtest::kCarrierText);
    EXPECT_EQ("u|p||", Read(session, L"first"));
    EXPECT_EQ("", Read(session, L"beyond"));
    EXPECT_EQ(static_cast<DWORD>(kMaxCredentialListLength), view()->listLength);
}

TEST_F(Carriers, TheListGoesWithTheSession) {
    long session = LoginWith(kwtest::kCarrierText);
    EXPECT_EQ(kAcme, Read(session, L"acme"));
    EXPECT_EQ(S_OK, efs->SSOLogOut(session));
    // Logging out empties the stored list.
    EXPECT_EQ(0u, view()->listLength);
    // Another login whose download fails finds nothing of the first one's.
    stub.SetAnswer(kCarriersWeb, Body("", 500));
    session = Login();
    ASSERT_NE(0, session);
    EXPECT_EQ("", Read(session, L"acme"));
}

TEST_F(Carriers, ASecondProcessUsesTheSameDownload) {
    const long session = LoginWith(kwtest::kCarrierText);
    EXPECT_EQ(kAcme, Read(session, L"acme"));
    // The child reads the carrier through this process's session handle; the download count
    // staying at 1 shows it used the list already in the shared mapping.
    logintest::ResultFile result(corvtest::UniqueName("C:\\windows\\temp\\kw-child") + ".txt");
    {
        corvtest::Child child("efs_login_child.exe", "readsite " + std::to_string(session) + " acme " + result.path());
        ASSERT_TRUE(child.started());
        EXPECT_EQ(0, child.Wait());
    }
    auto answers = result.Read();
    DeleteFileA(result.path().c_str());
    EXPECT_NE("0", answers["site"]);
    EXPECT_EQ("AcmePw-Rt5", answers["password"]);
    EXPECT_EQ(1, Downloads());
}

// CryptProtectMemory of Wine changes nothing: here a reversible transform takes its place in
// CorvCli.dll, and a failing one.
void Transform(void* data, DWORD size) {
    // XOR with a key that depends on position: for i=0 the key is 0x5A, for i=1 it is 0x5A^13 =
    // 0x57. Applying it twice restores the data, so the same function serves for both protect and
    // unprotect.
    BYTE* bytes = static_cast<BYTE*>(data);
    for (DWORD i = 0; i < size; ++i) bytes[i] ^= static_cast<BYTE>(0x5A ^ (i * 13));
}
// The size the last protect call was given, to check the padding.
DWORD g_protectedSize = 0;
BOOL WINAPI TransformingProtect(LPVOID data, DWORD size, DWORD) {
    g_protectedSize = size;
    Transform(data, size);
    return TRUE;
}
BOOL WINAPI TransformingUnprotect(LPVOID data, DWORD size, DWORD) {
    Transform(data, size);
    return TRUE;
}
BOOL WINAPI FailingProtect(LPVOID, DWORD, DWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

TEST_F(Carriers, TheListIsStoredProtectedAndPadded) {
    const HMODULE corvcli = GetModuleHandleA("CorvCli.dll");
    ASSERT_NE(nullptr, corvcli);
    // Both imports of CorvCli.dll are redirected until the patches leave scope at the end of the
    // test.
    corvtest::ImportPatch protect(corvcli, "crypt32.dll", "CryptProtectMemory",
                                  reinterpret_cast<void*>(&TransformingProtect));
    corvtest::ImportPatch unprotect(corvcli, "crypt32.dll", "CryptUnprotectMemory",
                                    reinterpret_cast<void*>(&TransformingUnprotect));
    ASSERT_TRUE(protect.patched() && unprotect.patched());
    const long session = LoginWith(kwtest::kCarrierText);
    // Reset after the login, so only the size protected for the read's download is seen.
    g_protectedSize = 0;
    EXPECT_EQ(kAcme, Read(session, L"acme"));

    const std::string clear = "\r\nacme\racme-user\rAcmePw-Rt5\rPinX-k4w\rCmnt-Wv9h\r\n\r\nBeta Co\rbeta-user\r"
                              "BetaPw-Lm3\r\r\r\n";
    // The protected size is rounded up to a multiple of 16. The clear list here is 82 bytes, so
    // (82+15)/16*16 = 96, while listLength keeps 82.
    const DWORD padded = static_cast<DWORD>((clear.size() + 15) / 16 * 16);
    EXPECT_EQ(clear.size(), view()->listLength);
    EXPECT_EQ(padded, g_protectedSize);
    std::string expected = clear;
    expected.resize(padded, '\0');
    Transform(&expected[0], padded);
    // The area holds the transformed padded text, and the 64 bytes after it are zero.
    EXPECT_EQ(expected, std::string(view()->carrierList, padded));
    EXPECT_EQ(std::string(64, '\0'), std::string(view()->carrierList + padded, 64)) << "the rest of the area is zero";
}

TEST_F(Carriers, AListThatCannotBeProtectedIsNotStored) {
    const HMODULE corvcli = GetModuleHandleA("CorvCli.dll");
    ASSERT_NE(nullptr, corvcli);
    // Patched only after the login, so the failing protect meets the download made by the read.
    const long session = LoginWith(kwtest::kCarrierText);
    corvtest::ImportPatch protect(corvcli, "crypt32.dll", "CryptProtectMemory", reinterpret_cast<void*>(&FailingProtect));
    ASSERT_TRUE(protect.patched());
    EXPECT_EQ("", Read(session, L"acme"));
    EXPECT_EQ(0u, view()->listLength);
    // A list that could not be protected leaves the download tick unset and the area zero.
    EXPECT_EQ(SessionSharedMemory::kNoTick, view()->downloadTick);
    EXPECT_EQ(std::string(64, '\0'), std::string(view()->carrierList, 64));
}

}  // namespace
