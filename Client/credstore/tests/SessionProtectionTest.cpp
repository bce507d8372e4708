// The session's login in the shared mapping is protected with the same-logon memory protection.
// Wine's CryptProtectMemory and CryptUnprotectMemory change nothing, so this test replaces them
// in CorvCli.dll's import table (in this test process only) with a reversible transform that
// records every call, and looks at what reaches the mapping. The other process of the login tests
// reads the login back through the real functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EFSTestSupport.h"
#include "ImportPatch.h"
#include "LoginTestData.h"

namespace {

using corvtest::ImportPatch;
using logintest::kLoginA;

// CRYPTPROTECTMEMORY_SAME_LOGON.
const DWORD kSameLogon = 0x02;

struct MemoryCall {
    bool protect;
    const void* pointer;
    DWORD size;
    DWORD flags;
};

std::vector<MemoryCall> g_calls;

// Its own inverse: every byte changes, differently at every position.
void Transform(void* data, DWORD size) {
    BYTE* bytes = static_cast<BYTE*>(data);
    for (DWORD i = 0; i < size; ++i) bytes[i] ^= static_cast<BYTE>(0xA5 ^ (i * 29));
}

BOOL WINAPI RecordingProtect(LPVOID data, DWORD size, DWORD flags) {
    g_calls.push_back({true, data, size, flags});
    Transform(data, size);
    return TRUE;
}

BOOL WINAPI RecordingUnprotect(LPVOID data, DWORD size, DWORD flags) {
    g_calls.push_back({false, data, size, flags});
    Transform(data, size);
    return TRUE;
}

std::string Field(const BYTE (&field)[64]) { return std::string(reinterpret_cast<const char*>(field), 64); }

// The text as the field holds it before protection: NUL-terminated, the rest zero.
std::string ClearField(const wchar_t* text) {
    std::string field(CStringA(text).GetString());
    field.resize(64, '\0');
    return field;
}

std::string Transformed(std::string bytes) {
    Transform(&bytes[0], static_cast<DWORD>(bytes.size()));
    return bytes;
}

class SessionProtection : public efstest::LoginTest {};

TEST_F(SessionProtection, TheLoginInTheMappingIsProtectedAndReadFromACopy) {
    const HMODULE corvcli = GetModuleHandleA("CorvCli.dll");
    ASSERT_NE(nullptr, corvcli);
    ImportPatch protect(corvcli, "crypt32.dll", "CryptProtectMemory", reinterpret_cast<void*>(&RecordingProtect));
    ImportPatch unprotect(corvcli, "crypt32.dll", "CryptUnprotectMemory", reinterpret_cast<void*>(&RecordingUnprotect));
    ASSERT_TRUE(protect.patched() && unprotect.patched()) << "CorvCli.dll imports both from crypt32.dll";

    const SessionSharedMemory* view = m_store.session();
    const BYTE* viewStart = reinterpret_cast<const BYTE*>(view);
    auto inView = [&](const void* p) {
        return static_cast<const BYTE*>(p) >= viewStart && static_cast<const BYTE*>(p) < viewStart + sizeof *view;
    };

    g_calls.clear();
    const long session = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    ASSERT_NE(0, session);
    ASSERT_EQ(2u, g_calls.size());
    for (const MemoryCall& call : g_calls) {
        EXPECT_TRUE(call.protect);
        EXPECT_EQ(64u, call.size);
        EXPECT_EQ(kSameLogon, call.flags);
        EXPECT_FALSE(inView(call.pointer)) << "the clear text is protected before it reaches the mapping";
    }
    EXPECT_NE(ClearField(kLoginA.password), Field(view->sessionPassword));
    EXPECT_NE(ClearField(kLoginA.userName), Field(view->sessionUserName));
    EXPECT_EQ(Transformed(ClearField(kLoginA.password)), Field(view->sessionPassword));
    EXPECT_EQ(Transformed(ClearField(kLoginA.userName)), Field(view->sessionUserName));

    // Reading the login (here to encipher and decipher a site) unprotects a copy.
    const std::string password = Field(view->sessionPassword);
    const std::string userName = Field(view->sessionUserName);
    g_calls.clear();
    long status = -7;
    EXPECT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(L"carrier"), CComBSTR(L"producer"), CComBSTR(L"Site pw 1!"),
                                          CComBSTR(L"Site pw 1!"), CComBSTR(L""), CComBSTR(L""), &status));
    EXPECT_EQ(0, status);
    long site = 0;
    EXPECT_EQ(S_OK, efs->SSOGetSiteHandle(session, CComBSTR(L"carrier"), &site));
    CComBSTR sitePassword;
    EXPECT_EQ(S_OK, efs->SSOGetPassword(session, site, &sitePassword));
    EXPECT_EQ("Site pw 1!", std::string(CStringA(sitePassword.m_str).GetString()));
    ASSERT_FALSE(g_calls.empty());
    for (const MemoryCall& call : g_calls) {
        EXPECT_FALSE(call.protect);
        EXPECT_EQ(64u, call.size);
        EXPECT_EQ(kSameLogon, call.flags);
        EXPECT_FALSE(inView(call.pointer)) << "a copy is unprotected, never the mapping's field";
    }
    EXPECT_EQ(password, Field(view->sessionPassword));
    EXPECT_EQ(userName, Field(view->sessionUserName));
    EXPECT_EQ(S_OK, efs->SSOLogOut(session));
}

}  // namespace
