// Helpers of the server-backed mode's tests: the service stand-in as the login server, an account
// with its carriers, the user's session mapping reset to a new mapping's state, and the client log
// of the test program at its most detailed, scanned for the marker secrets after every test.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "EFSTestSupport.h"
#include "ProtectedCarrierList.h"
#include "ServiceStubClient.h"
#include "TestProcess.h"

namespace kwtest {

using efstest::CreateEFS;
using efstest::LastError;

// The account of the login server; every secret holds a marker that no log line may show.
const wchar_t kUser[] = L"kw-agent";
const wchar_t kPassword[] = L"Kw#Pass Zq7";
const char kUserText[] = "kw-agent";
const char kPasswordText[] = "Kw#Pass Zq7";

// Two carriers in the login server's carrier-text form.
const char kCarrierText[] =
    "ZEPLOGINSUCCEEDED}:CARRIER: acme\racme-user\rAcmePw-Rt5\rPinX-k4w\rCmnt-Wv9h\r\n"
    "CARRIER:Beta Co\rbeta-user\rBetaPw-Lm3\r\r\r\n";

const char* const kMarkers[] = {"Zq7", "Rt5", "k4w", "Wv9h", "Lm3", "ZEPLOGINSUCCEEDED", "username=", "&pwd=",
                                "CARRIER:"};

const char kClientVersion[] = "6.1.2.3";

const ULONGLONG kVersion4010 = 0x0004000000010000ULL;
const ULONGLONG kVersion4020 = 0x0004000000020000ULL;

inline std::string LogPath() {
    static const std::string path = corvtest::UniqueName("C:\\windows\\temp\\kwserver") + ".log";
    return path;
}

inline std::string ReadLog() {
    std::ifstream in(LogPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A new mapping's state: no session, no server facts, no proxy lookup, no list.
inline void ResetMapping(SessionSharedMemory* view) {
    if (!view) return;
    view->sessionHandle = 0;
    view->activityTick = view->reserved1 = view->downloadTick = SessionSharedMemory::kNoTick;
    view->serverVersion = ~0ULL;
    view->secureFlag = 0;
    view->proxyState = 0;
    memset(view->proxy, 0, sizeof view->proxy);
    memset(view->proxyBypass, 0, sizeof view->proxyBypass);
    ClearCarrierList(view);
}

// The configuration of the server-backed mode with the stand-in as its login server (https, the
// older server's address on the same port), and the log at its most detailed.
class KWConfigTest : public efstest::EFSTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
        user.SetString("SSOOption", "D");
        user.SetString("CVLMServer", stub.HttpsUrl());
        user.SetDWORD("CVLMServerPort", static_cast<DWORD>(stub.HttpsPort()));
        user.SetString("Version", kClientVersion);
        user.SetDWORD("LogLevel", 1);
        user.SetString("LogFile", LogPath());
    }
    void TearDown() override {
        const std::string log = ReadLog();
        for (const char* marker : kMarkers) EXPECT_EQ(std::string::npos, log.find(marker)) << "the log shows " << marker;
    }
    bool AddAccount(const std::string& carriers) const {
        return stub.AddAccount(kUserText, kPasswordText, "Agent", carriers);
    }

    corvtest::ServiceStubClient stub;
};

// The above with the user's session mapping held by the test from a new mapping's state (so no
// object of the test looks the proxy up) and one object.
class KWServerTest : public KWConfigTest {
protected:
    void SetUp() override {
        KWConfigTest::SetUp();
        ASSERT_TRUE(m_mapping.Map());
        ResetMapping(m_mapping.View());
        efs = CreateEFS();
        ASSERT_TRUE(efs);
    }
    void TearDown() override {
        efs.Release();
        efstest::EndSharedSession(m_mapping);
        ResetMapping(m_mapping.View());
        KWConfigTest::TearDown();
    }
    SessionSharedMemory* view() const { return m_mapping.View(); }

    long Login(const wchar_t* userName = kUser, const wchar_t* password = kPassword) {
        long handle = -1;
        EXPECT_EQ(S_OK, efs->SSOLogin(CComBSTR(userName), CComBSTR(password), &handle));
        return handle;
    }

    SessionMapping m_mapping;
    CComPtr<IEFS> efs;
};

}  // namespace kwtest
