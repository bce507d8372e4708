// CorvUser.exe's registration tokens: what they write (AppID with its COM permissions, ProgIDs,
// class keys, the type library beside the program and the agent interfaces for the universal
// marshaller), that CorvCli's own registration leaves the agent interfaces to that marshaller,
// and that unregistration leaves nothing. The prefix's registration is put back after each test.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CorvCliGuids.h"
#include "TypeLibKey.h"

namespace {

// The AppID key path relative to a classes root; the per-user test puts "Software\\Classes\\" in
// front of it to read the user's copy.
const std::wstring kAppIdKey = std::wstring(L"AppID\\") + CORVCLI_GUID_TEXT(CORVUSER_APPID);
const std::wstring kLibId = CORVCLI_GUID_TEXT(CORVUSER_LIBID);
// The value every agent interface's ProxyStubClsid32 must hold, both after CorvUser's registration
// and after CorvCli.dll is registered again.
const wchar_t kUniversalMarshaller[] = L"{00020424-0000-0000-C000-000000000046}";
// PermissionIs converts these texts and compares the resulting bytes with the registry values, so
// any change to the descriptors the server writes must be matched here exactly, ACE order
// included.
const wchar_t kLaunchSddl[] = L"O:BAG:BAD:(A;;0xB;;;IU)(A;;0xB;;;SY)S:(ML;;NX;;;LW)";
const wchar_t kAccessSddl[] = L"O:BAG:BAD:(A;;0x3;;;PS)(A;;0x3;;;SY)S:(ML;;NX;;;LW)";

// One row per agent class; the rows drive both the key list of RegisteredKeys and the per-class
// value checks.
struct AgentClass {
    const wchar_t* name;  // coclass, and the ProgIDs' last part
    const wchar_t* clsid;
    const wchar_t* iid;
    // Whether the class key must have a Programmable subkey; only the ExportDirectoryAgent row
    // sets it.
    bool programmable;
};
const AgentClass kClasses[] = {
    {L"SSOAgent", CORVCLI_GUID_TEXT(CORVUSER_CLSID_SSOAgent), CORVCLI_GUID_TEXT(CORVUSER_IID_ISSOAgent), false},
    {L"RequestAgent", CORVCLI_GUID_TEXT(CORVUSER_CLSID_RequestAgent), CORVCLI_GUID_TEXT(CORVUSER_IID_IRequestAgent),
     false},
    {L"ExportDirectoryAgent", CORVCLI_GUID_TEXT(CORVUSER_CLSID_ExportDirectoryAgent),
     CORVCLI_GUID_TEXT(CORVUSER_IID_IExportDirectoryAgent), true},
};

// Widens byte by byte, so only ASCII paths come out right, and turns '/' into '\\' so the text
// equals what the server writes: "C:/x/CorvUser.exe" becomes L"C:\\x\\CorvUser.exe".
std::wstring Windows(const char* hostPath) {
    std::string text = hostPath;
    std::wstring path(text.begin(), text.end());
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring ServerPath() { return Windows(CORV_CORVUSER_EXE); }

std::wstring TypeLibPath() {
    std::wstring path = ServerPath();
    // Drops the last four characters, the ".exe", and appends ".tlb": "...\\CorvUser.exe" becomes
    // "...\\CorvUser.tlb".
    return path.substr(0, path.size() - 4) + L".tlb";
}

// Runs the server with one token and returns its exit code, which the tests require to be 0. The
// path is quoted so that spaces in it survive the command line.
DWORD RunServer(const char* token) {
    std::string exe = CORV_CORVUSER_EXE;
    for (char& c : exe)
        if (c == '/') c = '\\';
    return corvtest::RunProgram("\"" + exe + "\" " + token);
}

// Any failure to open for reading counts as absent, not only a missing key.
bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A null name reads the key's default value. The fixed buffer holds 1024 wide characters, and a
// longer value fails the read. The two sentinels let EXPECT_EQ show why a check failed:
// "<missing>" when the read fails, "<not a string>" for any type but REG_SZ. RRF_RT_ANY lets a
// value of the wrong type reach that second check instead of failing the read.
std::wstring StringValue(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
    wchar_t buffer[1024];
    DWORD size = sizeof buffer, type = 0;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY, &type, buffer, &size) != ERROR_SUCCESS) return L"<missing>";
    if (type != REG_SZ) return L"<not a string>";
    return buffer;
}

// A permission value read back: the security descriptor that the SDDL text gives, byte for byte,
// with its mandatory label (Wine's SDDL writer leaves labels out, so the bytes are compared).
::testing::AssertionResult PermissionIs(HKEY root, const std::wstring& path, const wchar_t* name, const wchar_t* sddl) {
    // Up to 4096 bytes are read; the vector is then cut to the value's real size so that the
    // comparison covers exactly its bytes.
    std::vector<BYTE> data(4096);
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_BINARY, &type, data.data(), &size) != ERROR_SUCCESS)
        return ::testing::AssertionFailure() << "no binary value";
    data.resize(size);
    PSECURITY_DESCRIPTOR expected = nullptr;
    ULONG expectedSize = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &expected, &expectedSize))
        return ::testing::AssertionFailure() << "the SDDL text does not convert";
    // The sizes are compared first, so memcmp never reads past the end of the shorter buffer.
    const bool same = expectedSize == size && memcmp(expected, data.data(), size) == 0;
    LocalFree(expected);
    if (!same) return ::testing::AssertionFailure() << "other bytes than the SDDL text's";

    // A byte match alone does not prove the label, so the SACL read back must hold exactly one
    // ACE, of the mandatory-label type, for the low-integrity SID, with the no-execute-up mask.
    BOOL present = FALSE, defaulted = FALSE;
    PACL sacl = nullptr;
    void* ace = nullptr;
    if (!GetSecurityDescriptorSacl(data.data(), &present, &sacl, &defaulted) || !present || !sacl ||
        sacl->AceCount != 1 || !GetAce(sacl, 0, &ace))
        return ::testing::AssertionFailure() << "no label";
    auto* label = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
    SID_IDENTIFIER_AUTHORITY mandatory = SECURITY_MANDATORY_LABEL_AUTHORITY;
    PSID low = nullptr;
    AllocateAndInitializeSid(&mandatory, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0, 0, &low);
    const bool lowNoExecuteUp = label->Header.AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE &&
                                label->Mask == SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP &&
                                EqualSid(reinterpret_cast<PSID>(&label->SidStart), low);
    FreeSid(low);
    return lowNoExecuteUp ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "another label";
}

// Every key that the registration writes below HKEY_CLASSES_ROOT (or the user's classes).
std::vector<std::wstring> RegisteredKeys() {
    // Three keys are fixed: the AppID by GUID, the AppID by executable name, and the type library.
    // Each class adds four: its class key, both ProgIDs and its interface key, so the three rows
    // give 15 keys in all.
    std::vector<std::wstring> keys = {kAppIdKey, L"AppID\\CorvUser.EXE", L"TypeLib\\" + kLibId};
    for (const AgentClass& c : kClasses) {
        keys.push_back(std::wstring(L"CLSID\\") + c.clsid);
        keys.push_back(std::wstring(L"CorvUser.") + c.name);
        keys.push_back(std::wstring(L"CorvUser.") + c.name + L".1");
        keys.push_back(std::wstring(L"Interface\\") + c.iid);
    }
    return keys;
}

// TearDown registers the server machine-wide after every test, whatever state the test left, and
// the tests that do not unregister first rely on that registration being in place.
class CorvUserRegistration : public ::testing::Test {
protected:
    // The prefix's registration, as the prefix step makes it.
    void TearDown() override { EXPECT_EQ(0u, RunServer("-RegServer")); }
};

TEST_F(CorvUserRegistration, TokensInAnyCaseRegisterEveryKey) {
    // Two spellings, slash and dash in different cases, each registered from an unregistered
    // state, so keys left by the first pass cannot hide a failure of the second.
    for (const char* token : {"/regserver", "-REGSERVER"}) {
        SCOPED_TRACE(token);
        ASSERT_EQ(0u, RunServer("-UnregServer"));
        ASSERT_EQ(0u, RunServer(token));
        for (const auto& key : RegisteredKeys())
            EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, key)) << "missing: HKCR\\" << std::string(key.begin(), key.end());

        EXPECT_EQ(L"CorvUser", StringValue(HKEY_CLASSES_ROOT, kAppIdKey));
        EXPECT_EQ(CORVCLI_GUID_TEXT(CORVUSER_APPID), StringValue(HKEY_CLASSES_ROOT, L"AppID\\CorvUser.EXE", L"AppID"));
        EXPECT_TRUE(PermissionIs(HKEY_CLASSES_ROOT, kAppIdKey, L"LaunchPermission", kLaunchSddl));
        EXPECT_TRUE(PermissionIs(HKEY_CLASSES_ROOT, kAppIdKey, L"AccessPermission", kAccessSddl));
        // The "<missing>" sentinel is what proves that the AppID carries no RunAs value.
        EXPECT_EQ(L"<missing>", StringValue(HKEY_CLASSES_ROOT, kAppIdKey, L"RunAs"));

        for (const AgentClass& c : kClasses) {
            SCOPED_TRACE(c.name);
            const std::wstring progId = std::wstring(L"CorvUser.") + c.name, classKey = std::wstring(L"CLSID\\") + c.clsid;
            const std::wstring title = std::wstring(c.name) + L" Class";
            // The versioned ProgID carries the title "<name> Class" and the CLSID; the
            // version-independent ProgID carries the same CLSID and points to the versioned one
            // through CurVer.
            EXPECT_EQ(title, StringValue(HKEY_CLASSES_ROOT, progId + L".1"));
            EXPECT_EQ(c.clsid, StringValue(HKEY_CLASSES_ROOT, progId + L".1\\CLSID"));
            EXPECT_EQ(c.clsid, StringValue(HKEY_CLASSES_ROOT, progId + L"\\CLSID"));
            EXPECT_EQ(progId + L".1", StringValue(HKEY_CLASSES_ROOT, progId + L"\\CurVer"));
            EXPECT_EQ(title, StringValue(HKEY_CLASSES_ROOT, classKey));
            EXPECT_EQ(progId + L".1", StringValue(HKEY_CLASSES_ROOT, classKey + L"\\ProgID"));
            EXPECT_EQ(progId, StringValue(HKEY_CLASSES_ROOT, classKey + L"\\VersionIndependentProgID"));
            // LocalServer32 must be the bare path as ServerPath builds it, with no quotes or
            // arguments, and the class may have no in-process server.
            EXPECT_EQ(ServerPath(), StringValue(HKEY_CLASSES_ROOT, classKey + L"\\LocalServer32"));
            EXPECT_EQ(CORVCLI_GUID_TEXT(CORVUSER_APPID), StringValue(HKEY_CLASSES_ROOT, classKey, L"AppID"));
            EXPECT_EQ(kLibId, StringValue(HKEY_CLASSES_ROOT, classKey + L"\\TypeLib"));
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32"));
            EXPECT_EQ(c.programmable, KeyExists(HKEY_CLASSES_ROOT, classKey + L"\\Programmable"));
            EXPECT_EQ(kUniversalMarshaller,
                      StringValue(HKEY_CLASSES_ROOT, std::wstring(L"Interface\\") + c.iid + L"\\ProxyStubClsid32"));
        }
        // The type library is the file beside the program.
        EXPECT_EQ(TypeLibPath(), StringValue(HKEY_CLASSES_ROOT, corvtest::TypeLibFileKey(kLibId)));
    }
}

// CorvCli's merged proxy/stub marshals CorvCli's own interfaces only: registering CorvCli.dll
// again leaves the agent interfaces to the universal marshaller.
TEST_F(CorvUserRegistration, AgentInterfacesStayWithTheUniversalMarshallerAfterCorvCli) {
    // Runs regsvr32 on CorvCli.dll on top of the registration made by the prefix or by an earlier
    // TearDown, then checks that the agent interfaces still point to the universal marshaller and
    // to CorvUser's type library.
    std::string dll = CORV_CORVCLI_DLL;
    for (char& c : dll)
        if (c == '/') c = '\\';
    ASSERT_EQ(0u, corvtest::RunRegsvr32(dll));
    for (const AgentClass& c : kClasses) {
        const std::wstring key = std::wstring(L"Interface\\") + c.iid;
        EXPECT_EQ(kUniversalMarshaller, StringValue(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32")) << c.name;
        EXPECT_EQ(kLibId, StringValue(HKEY_CLASSES_ROOT, key + L"\\TypeLib")) << c.name;
    }
}

// Unregisters the registration that the prefix or an earlier TearDown left in place; every listed
// key must then be gone.
TEST_F(CorvUserRegistration, UnregistrationLeavesNothing) {
    ASSERT_EQ(0u, RunServer("-UNREGSERVER"));
    for (const auto& key : RegisteredKeys())
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << "left behind: HKCR\\" << std::string(key.begin(), key.end());
    // What other servers share stays.
    for (const wchar_t* shared : {L"AppID", L"CLSID", L"Interface", L"TypeLib"})
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, shared));
}

TEST_F(CorvUserRegistration, PerUserTokensUseTheUsersClasses) {
    ASSERT_EQ(0u, RunServer("-UnregServer"));
    const std::wstring userClasses = L"Software\\Classes\\";
    // The per-user token writes below HKEY_CURRENT_USER\Software\Classes; the checks read that
    // branch directly rather than the merged view.
    ASSERT_EQ(0u, RunServer("-RegServerPerUser"));
    for (const AgentClass& c : kClasses) {
        EXPECT_EQ(ServerPath(), StringValue(HKEY_CURRENT_USER, userClasses + L"CLSID\\" + c.clsid + L"\\LocalServer32"));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, userClasses + L"CorvUser." + c.name));
    }
    EXPECT_TRUE(PermissionIs(HKEY_CURRENT_USER, userClasses + kAppIdKey, L"LaunchPermission", kLaunchSddl));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClasses[0].clsid));

    // The lower-case slash form of the per-user removal token; afterwards each class key and
    // ProgID, and both AppID keys, must be gone from the user's classes.
    ASSERT_EQ(0u, RunServer("/unregserverperuser"));
    for (const AgentClass& c : kClasses) {
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + L"CLSID\\" + c.clsid));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + L"CorvUser." + c.name));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + kAppIdKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + L"AppID\\CorvUser.EXE"));
}

}  // namespace
