// The credential manager as its callers get it: created by class id from the registered
// CorvCli.dll, through its interfaces.
#include <gtest/gtest.h>

#include <atlctl.h>
#include <objsafe.h>

#include <string>
#include <vector>

#include "DataKeyCipher.h"
#include "EFSTestSupport.h"
#include "SessionSharedMemory.h"

namespace {

using efstest::As;
using efstest::CreateEFS;
using efstest::LastError;
using efstest::LastErrorCode;
using efstest::Narrow;
using efstest::ThreadError;

class EFSObject : public efstest::EFSTest {};

// Uses the base fixture unchanged; the `user` and `machine` settings that later tests write come
// from it, and each test creates its own object through CreateEFS.
TEST_F(EFSObject, IsCreatedByClassIdWithItsInterfaces) {
    CComPtr<IEFS> efs = CreateEFS();
    ASSERT_TRUE(efs);
    CComPtr<IUnknown> identity = As<IUnknown>(efs);
    // COM identity rule: each of these interfaces must come back from QueryInterface and lead to
    // the same IUnknown pointer as the object itself. Comparing against `identity` shows that no
    // interface is answered by a separate object.
    for (const IID* iid : {&IID_IDispatch, &IID_IObjectSafety, &IID_IObjectWithSite, &IID_ISupportErrorInfo,
                           &IID_IErrorInfo, &IID_IEFSPriv}) {
        CComPtr<IUnknown> other;
        ASSERT_EQ(S_OK, efs->QueryInterface(*iid, reinterpret_cast<void**>(&other)));
        EXPECT_EQ(identity, As<IUnknown>(other));
    }

    // Outside Protected-Mode Internet Explorer (Wine has none) there is no agent.
    CComPtr<IEFSPriv> priv = As<IEFSPriv>(efs);
    // Both outputs are preset to values the methods must overwrite: `agentMode` starts TRUE and
    // must come back FALSE, and `agent` starts non-null and must come back null even though the
    // call fails with E_UNEXPECTED.
    VARIANT_BOOL agentMode = VARIANT_TRUE;
    EXPECT_EQ(S_OK, priv->PrivIsAgentMode(&agentMode));
    EXPECT_EQ(VARIANT_FALSE, agentMode);
    IUnknown* agent = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_UNEXPECTED, priv->PrivGetAgent(&agent));
    EXPECT_EQ(nullptr, agent);
    EXPECT_EQ(E_POINTER, priv->PrivGetAgent(nullptr));
    EXPECT_EQ(E_POINTER, priv->PrivIsAgentMode(nullptr));
}

// Every method of IEFS at its DISPID and its vtable slot (after IDispatch's seven).
TEST_F(EFSObject, TypeLibraryGivesEveryMethodItsIdAndSlot) {
    // The entries follow the vtable declaration order, so entry i is compared with function i of
    // the type info. The DISPIDs are not consecutive (14 and 84 are absent, and 29 to 79 are
    // skipped), so slot and id are checked separately.
    const std::vector<std::pair<const wchar_t*, DISPID>> methods = {
        {L"LastError", 1}, {L"SSOInit", 2}, {L"SSOCreateDB", 3}, {L"SSOLogin", 4}, {L"SSOWriteMaster", 5},
        {L"SSOWriteSiteInfo", 6}, {L"SSOGetSiteHandle", 7}, {L"SSOGetUserName", 8}, {L"SSOGetPassword", 9},
        {L"SSOGetPIN", 10}, {L"SSOGetComment", 11}, {L"GetSites", 12}, {L"GetSiteValues", 13},
        {L"SSOSessionTimeRemaining", 15}, {L"Resume", 16}, {L"SSOLogOut", 17}, {L"SSOClose", 18},
        {L"UploadFile", 19}, {L"SSOType", 20}, {L"GetOperatingSystem", 21}, {L"ProductType", 22},
        {L"DOVManagementType", 23}, {L"CVLClientType", 24}, {L"GetWebAdminURL", 25}, {L"GetUserRole", 26},
        {L"Configure", 27}, {L"QuickLink", 28}, {L"EncryptData", 80}, {L"DecryptData", 81},
        {L"SSOCloseSession", 82}, {L"LoggedIn", 83}, {L"SSOGetCurrentSite", 85}, {L"DisconnectESE", 86},
        {L"ConvertToESE", 87}, {L"ReadCORVUserFlags", 88}, {L"WriteCORVUserFlags", 89},
        {L"ReadCORVMachineFlags", 90}, {L"WriteCORVMachineFlags", 91}, {L"ReadUserEmailAddress", 92},
        {L"WriteUserEmailAddress", 93}, {L"LastErrorCode", 94}};
    // Guards the table itself: a dropped or duplicated entry fails here rather than shifting every
    // later slot comparison.
    ASSERT_EQ(41u, methods.size());

    CComPtr<IEFS> efs = CreateEFS();
    CComPtr<ITypeInfo> dispatchInfo;
    ASSERT_EQ(S_OK, efs->GetTypeInfo(0, 0, &dispatchInfo));
    // The dual interface's vtable description.
    HREFTYPE ref = 0;
    // For a dual interface, index -1 on the dispinterface's type info yields the reference to its
    // vtable interface. Only that interface's FUNCDESCs carry vtable offsets.
    ASSERT_EQ(S_OK, dispatchInfo->GetRefTypeOfImplType(-1, &ref));
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, dispatchInfo->GetRefTypeInfo(ref, &info));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    const UINT functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    EXPECT_EQ(41u, functions);

    // The loop is bounded by both counts, so a count mismatch reported above never makes
    // GetFuncDesc read past the functions that exist.
    for (size_t i = 0; i < methods.size() && i < functions; ++i) {
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(methods[i].first);
        EXPECT_EQ(S_OK, efs->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)) << Narrow(name);
        EXPECT_EQ(methods[i].second, id) << Narrow(name);
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(static_cast<UINT>(i), &desc));
        EXPECT_EQ(methods[i].second, desc->memid) << "slot " << 7 + i;
        // IUnknown's three and IDispatch's four methods take slots 0 to 6. For example, LastError
        // at slot 7 has an offset of 7*4=28 on a 32-bit build and 56 on a 64-bit build.
        EXPECT_EQ(static_cast<SHORT>((7 + i) * sizeof(void*)), desc->oVft) << Narrow(name);
        info->ReleaseFuncDesc(desc);
    }
}

TEST_F(EFSObject, TypeLibraryHoldsTheErrorCodes) {
    CComPtr<IEFS> efs = CreateEFS();
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, efs->GetTypeInfo(0, 0, &info));
    CComPtr<ITypeLib> lib;
    UINT index = 0;
    ASSERT_EQ(S_OK, info->GetContainingTypeLib(&lib, &index));
    // The negative values are written as casts of unsigned hex literals, because literals with the
    // high bit set do not fit a long as written.
    const struct {
        const wchar_t* name;
        long value;
    } expected[] = {{L"SSOERR_OK", 0},
                    {L"SSOERR_SITE_NOT_FOUND", static_cast<long>(0x80040004)},
                    {L"SSOERR_INVALID_VALUE", static_cast<long>(0x80040013)},
                    {L"SSOERR_CRYPT_INIT", static_cast<long>(0x800401F4)},
                    {L"SSOERR_INVALID", static_cast<long>(0x8004270F)},
                    {L"SSOMATCH_CONTAINS", 2}};
    for (const auto& e : expected) {
        ITypeInfo* found = nullptr;
        MEMBERID member = 0;
        // FindName reads `count` as the most matches to return and writes back how many it found,
        // so 1 both limits the search and is the expected result.
        USHORT count = 1;
        ASSERT_EQ(S_OK, lib->FindName(const_cast<LPOLESTR>(e.name), 0, &found, &member, &count)) << Narrow(e.name);
        ASSERT_EQ(1, count) << Narrow(e.name);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(S_OK, found->GetTypeAttr(&attr));
        bool matched = false;
        // The constant is located by scanning the enum's variables for the memid that FindName
        // returned. ChangeType to VT_I4 lets a constant stored as another integer variant type
        // still compare equal.
        for (UINT v = 0; v < attr->cVars && !matched; ++v) {
            VARDESC* var = nullptr;
            if (FAILED(found->GetVarDesc(v, &var))) continue;
            if (var->memid == member) {
                CComVariant value(*var->lpvarValue);
                matched = SUCCEEDED(value.ChangeType(VT_I4)) && value.lVal == e.value;
            }
            found->ReleaseVarDesc(var);
        }
        EXPECT_EQ(TKIND_ENUM, attr->typekind) << Narrow(e.name);
        found->ReleaseTypeAttr(attr);
        found->Release();
        EXPECT_TRUE(matched) << Narrow(e.name);
    }
}

// An argument error: the HRESULT, the last error and its message in the thread's error object and
// in the object's own IErrorInfo.
TEST_F(EFSObject, ArgumentErrorIsReportedEveryWay) {
    CComPtr<IEFS> efs = CreateEFS();
    // A fresh object reports 0 (SSOERR_OK) before any call.
    EXPECT_EQ(0u, LastError(efs));
    long status = 0;
    ASSERT_EQ(E_INVALIDARG, efs->SSOInit(CComBSTR(L"<SSOClient>XYZ</SSOClient><KeyLen>0</KeyLen>"), &status));
    EXPECT_EQ(static_cast<long>(SSOERR_INVALID_VALUE), status);

    // The thread's error object names the versioned ProgID, while the object's own IErrorInfo
    // below reports the source without the ".1" suffix.
    ThreadError thread = ThreadError::Take();
    ASSERT_TRUE(thread.present);
    EXPECT_EQ(IID_IEFS, thread.guid);
    EXPECT_EQ("CorvCli.SSOCredMgr.1", thread.source);
    EXPECT_EQ("Invalid value or parameter.", thread.description);

    // LastError keeps the whole code and LastErrorCode only its low part: 0x80040013 gives 0x13.
    EXPECT_EQ(0x80040013u, LastError(efs));
    EXPECT_EQ(0x13, LastErrorCode(efs));

    CComPtr<IErrorInfo> own = As<IErrorInfo>(efs);
    GUID guid = GUID_NULL;
    // `context` starts at 7 so the 0 returned below proves it was written. `helpFile` is emptied
    // before the call so that the null result comes from GetHelpFile.
    CComBSTR source, description, helpFile(L"x");
    DWORD context = 7;
    EXPECT_EQ(S_OK, own->GetGUID(&guid));
    EXPECT_EQ(IID_IEFS, guid);
    EXPECT_EQ(S_OK, own->GetSource(&source));
    EXPECT_EQ("CorvCli.SSOCredMgr", Narrow(source));
    EXPECT_EQ(S_OK, own->GetDescription(&description));
    EXPECT_EQ("Invalid value or parameter.", Narrow(description));
    helpFile.Empty();
    EXPECT_EQ(S_OK, own->GetHelpFile(&helpFile));
    EXPECT_EQ(nullptr, helpFile.m_str);
    EXPECT_EQ(S_OK, own->GetHelpContext(&context));
    EXPECT_EQ(0u, context);

    // The refused call changed nothing else.
    CComBSTR product;
    // The refused text also named an SSOClient of ABC, yet the product type stays empty: the
    // KeyLen check rejects the whole text before the client is taken.
    EXPECT_EQ(S_OK, efs->ProductType(&product));
    EXPECT_EQ("", Narrow(product));

    // A call that succeeds reports SSOERR_OK, which empties the text.
    ASSERT_EQ(S_OK, efs->SSOInit(CComBSTR(L"plain text"), &status));
    EXPECT_EQ(0u, LastError(efs));
    description.Empty();
    own->GetDescription(&description);
    EXPECT_EQ("", Narrow(description));
}

struct InitCase {
    const wchar_t* text;
    HRESULT result;
    long status;
    // Besides the HRESULT, `status` is also the last error that the test expects afterwards, and
    // `productType` is the lower-cased SSOClient as ProductType reports it.
    const char* productType;  // afterwards
};

class SSOInitCases : public efstest::EFSTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(SSOInitCases, ResultStatusAndClient) {
    const InitCase& c = GetParam();
    CComPtr<IEFS> efs = CreateEFS();
    // Preset so that even the successful cases prove SSOInit writes 0 into the status.
    long status = 12345;
    EXPECT_EQ(c.result, efs->SSOInit(CComBSTR(c.text), &status));
    EXPECT_EQ(c.status, status);
    // In every case the status and the last error agree.
    EXPECT_EQ(static_cast<unsigned long>(c.status), LastError(efs));
    CComBSTR product;
    EXPECT_EQ(S_OK, efs->ProductType(&product));
    EXPECT_EQ(c.productType, Narrow(product));
}

const long kInvalid = static_cast<long>(SSOERR_INVALID_VALUE);
const long kChangePath = static_cast<long>(SSOERR_CHANGE_DB_PATH);

// Accepted key lengths run from 1 to 256, with blanks around the number allowed. The overflow case
// is 2^32 + 32 = 4294967328, which a parser that wrapped to 32 bits would read as the valid 32, so
// it must be refused. In the SSODBFile case the client is applied ("abc") before the path is
// refused, unlike the KeyLen refusal.
INSTANTIATE_TEST_SUITE_P(
    Texts, SSOInitCases,
    ::testing::Values(
        InitCase{L"<SSOClient>ABC</SSOClient><KeyLen>32</KeyLen>", S_OK, 0, "abc"},
        InitCase{L"<SSOClient>Mixed Case</SSOClient>", S_OK, 0, "mixed case"},
        InitCase{L"<KeyLen>1</KeyLen>", S_OK, 0, ""},
        InitCase{L"<KeyLen>256</KeyLen>", S_OK, 0, ""},
        InitCase{L"<KeyLen> 40 </KeyLen>", S_OK, 0, ""},
        InitCase{L"<KeyLen></KeyLen><SSOClient></SSOClient>", S_OK, 0, ""},  // empty elements change nothing
        // Key lengths the store cannot split records at, or no number at all: refused, nothing changes.
        InitCase{L"<SSOClient>ABC</SSOClient><KeyLen>0</KeyLen>", E_INVALIDARG, kInvalid, ""},
        InitCase{L"<KeyLen>257</KeyLen>", E_INVALIDARG, kInvalid, ""},
        InitCase{L"<KeyLen>-5</KeyLen>", E_INVALIDARG, kInvalid, ""},
        InitCase{L"<KeyLen>12x</KeyLen>", E_INVALIDARG, kInvalid, ""},
        InitCase{L"<KeyLen>4294967328</KeyLen>", E_INVALIDARG, kInvalid, ""},  // 32 after a 32-bit wrap
        // Text that does not load as XML is ignored.
        InitCase{L"<SSOClient>ABC</SSOClient", S_OK, 0, ""},
        InitCase{L"<!DOCTYPE x [<!ENTITY e \"abc\">]><SSOClient>&e;</SSOClient>", S_OK, 0, ""},
        // A database path on an object that has none is refused.
        InitCase{L"<SSODBFile>C:\\windows</SSODBFile><SSOClient>ABC</SSOClient>", E_UNEXPECTED, kChangePath,
                 "abc"},
        InitCase{L"C:\\windows", E_UNEXPECTED, kChangePath, ""},
        InitCase{L"C:\\windows\\no such folder\\KelSSO.DAT", E_UNEXPECTED, kChangePath, ""},
        // Not a path: no existing folder on the way, or only a leading "\".
        InitCase{L"Q:\\no\\such\\drive", S_OK, 0, ""}, InitCase{L"\\KelSSO.DAT", S_OK, 0, ""},
        InitCase{L"", S_OK, 0, ""}));

TEST_F(EFSObject, SafetyOptionsAreTheTwoUntrustedOnes) {
    CComPtr<IObjectSafety> safety = As<IObjectSafety>(CreateEFS());
    // `enabled` is preset to 99 so the initial read proves it is written as 0: both options are
    // supported, and none is enabled at creation.
    const DWORD both = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    DWORD supported = 0, enabled = 99;
    ASSERT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));
    EXPECT_EQ(both, supported);
    EXPECT_EQ(0u, enabled);

    // `mask` selects the bits to change and `options` gives their new values. Step two clears only
    // CALLER and leaves DATA set. Step three sets CALLER, and DATA in `options` lies outside the
    // mask but is still set from before. A bit outside the supported two fails with E_FAIL,
    // leaving 0 from step four.
    const struct {
        DWORD mask, options;
        HRESULT result;
        DWORD enabledAfter;
    } steps[] = {
        {both, both, S_OK, both},
        {INTERFACESAFE_FOR_UNTRUSTED_CALLER, 0, S_OK, INTERFACESAFE_FOR_UNTRUSTED_DATA},
        {INTERFACESAFE_FOR_UNTRUSTED_CALLER, both, S_OK, both},
        {both, 0, S_OK, 0},
        {INTERFACE_USES_DISPEX, INTERFACE_USES_DISPEX, E_FAIL, 0},  // another bit fails, changes nothing
        {both | INTERFACE_USES_SECURITY_MANAGER, both, E_FAIL, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.result, safety->SetInterfaceSafetyOptions(IID_IEFS, s.mask, s.options)) << s.mask;
        ASSERT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IEFS, &supported, &enabled));
        EXPECT_EQ(s.enabledAfter, enabled) << s.mask;
    }
    const IID unknownInterface = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Options are answered for IDispatch and IEFS alike, but an IID the object does not implement
    // is refused.
    EXPECT_EQ(E_NOINTERFACE, safety->GetInterfaceSafetyOptions(unknownInterface, &supported, &enabled));
}

TEST_F(EFSObject, SupportsErrorInfoOnIEFSOnly) {
    CComPtr<ISupportErrorInfo> support = As<ISupportErrorInfo>(CreateEFS());
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IEFS));
    // Every interface other than IEFS answers S_FALSE, including IErrorInfo, which the object
    // itself implements.
    for (const IID* other : {&IID_IDispatch, &IID_IUnknown, &IID_IEFSPriv, &IID_IErrorInfo, &IID_IObjectSafety})
        EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(*other));
}

TEST_F(EFSObject, SmallMethodsReadTheConfiguration) {
    user.SetString("SSOOption", "A");
    user.SetString("DOVProduct", "P");
    user.SetString("Role", "Producer");
    // GetUserRole must still return the user's "Producer": the machine's Role is written only to
    // show it is not consulted.
    machine.SetString("Role", "machine role is not read");
    CComPtr<IEFS> efs = CreateEFS();

    // Each getter starts from "untouched", so the result shows what the method wrote rather than a
    // leftover value.
    auto text = [&](HRESULT (STDMETHODCALLTYPE IEFS::*method)(BSTR*)) {
        CComBSTR value(L"untouched");
        EXPECT_EQ(S_OK, (efs.p->*method)(&value));
        return Narrow(value);
    };
    EXPECT_EQ("A", text(&IEFS::SSOType));
    EXPECT_EQ("P", text(&IEFS::DOVManagementType));
    EXPECT_EQ("Producer", text(&IEFS::GetUserRole));
    const std::string clientType = text(&IEFS::CVLClientType);
    // The client type is not configured by this test, so either of its two values is accepted.
    EXPECT_TRUE(clientType == "A" || clientType == "B") << clientType;

    // Read afresh at each call.
    user.SetString("SSOOption", "D");
    EXPECT_EQ("D", text(&IEFS::SSOType));
    user.SetString("SSOOption", "");
    EXPECT_EQ("", text(&IEFS::SSOType));

    // VARIANT_TRUE gives only the version, and VARIANT_FALSE a full text that starts with
    // "Windows" and ends with " - Version " followed by that same version.
    CComBSTR full, number;
    EXPECT_EQ(S_OK, efs->GetOperatingSystem(VARIANT_FALSE, &full));
    EXPECT_EQ(S_OK, efs->GetOperatingSystem(VARIANT_TRUE, &number));
    const std::string fullText = Narrow(full), version = Narrow(number);
    EXPECT_FALSE(version.empty());
    ASSERT_GT(fullText.size(), version.size());
    EXPECT_EQ(" - Version " + version, fullText.substr(fullText.find(" - Version ")));
    EXPECT_EQ(0u, fullText.find("Windows"));

    EXPECT_EQ(E_POINTER, efs->SSOType(nullptr));
    EXPECT_EQ(E_POINTER, efs->LastError(nullptr));
    EXPECT_EQ(E_POINTER, efs->LastErrorCode(nullptr));

    // With no database open, SSOClose still succeeds, and SSOCloseSession leaves its status output
    // at 77.
    EXPECT_EQ(S_OK, efs->SSOClose());
    long untouched = 77;
    EXPECT_EQ(S_OK, efs->SSOCloseSession(5, &untouched));
    EXPECT_EQ(77, untouched);
}

// A session of the shared mapping, as the login code would leave it; removed at the end.
class SharedSession {
public:
    // If the mapping fails, the expectation fails here, View() stays null and Set becomes a no-op.
    SharedSession() { EXPECT_TRUE(m_mapping.Map()); }
    // Clearing the handle and the tick on destruction leaves no active session behind for the
    // tests that follow.
    ~SharedSession() { Set(0, SessionSharedMemory::kNoTick); }
    void Set(LONG handle, DWORD activityTick) {
        if (!m_mapping.View()) return;
        m_mapping.View()->sessionHandle = handle;
        m_mapping.View()->activityTick = activityTick;
    }

private:
    SessionMapping m_mapping;
};

TEST_F(EFSObject, FlagAndAddressMethodsNeedTheActiveSession) {
    user.SetString("MiscFlags", "user-flags");
    machine.SetString("MiscFlags", "machine-flags");
    user.SetString("EmailAddress", "agent@example.test");
    // The object is created before SharedSession so that it maps the session first.
    CComPtr<IEFS> efs = CreateEFS();  // maps the session first
    SharedSession session;
    const long kSession = 0x1A2B3C;

    typedef HRESULT (STDMETHODCALLTYPE IEFS::*Reader)(long, BSTR*);
    const std::vector<std::pair<Reader, const char*>> readers = {{&IEFS::ReadCORVUserFlags, "user-flags"},
                                                                 {&IEFS::ReadCORVMachineFlags, "machine-flags"},
                                                                 {&IEFS::ReadUserEmailAddress, "agent@example.test"}};
    // Each reader gets a non-null BSTR; `given` keeps the original so it can be freed after the
    // method sets the output to null. Refusal shows only as S_OK with a null value and
    // SSOERR_NOT_LOGGED_IN as the last error. The write is also refused silently, leaving the user
    // flags unchanged.
    auto expectRefused = [&](long handle) {
        for (const auto& r : readers) {
            BSTR value = SysAllocString(L"x");
            BSTR given = value;
            EXPECT_EQ(S_OK, (efs.p->*r.first)(handle, &value));
            EXPECT_EQ(nullptr, value);
            SysFreeString(given);
            EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
        }
        EXPECT_EQ(S_OK, efs->WriteCORVUserFlags(handle, CComBSTR(L"changed")));
        EXPECT_EQ("user-flags", user.GetText("MiscFlags"));
    };

    expectRefused(kSession);  // no session
    session.Set(kSession, GetTickCount());
    expectRefused(kSession + 1);  // another session's handle
    expectRefused(0);
    // 121 * 60 * 1000 = 7,260,000 ms before now. DWORD subtraction stays correct when GetTickCount
    // has wrapped.
    session.Set(kSession, GetTickCount() - 121 * 60 * 1000);  // idle beyond the default 120 minutes
    expectRefused(kSession);

    // With a fresh activity tick and the matching handle, every reader returns its setting, and
    // each write goes to the user or machine store it belongs to.
    session.Set(kSession, GetTickCount());
    for (const auto& r : readers) {
        CComBSTR value;
        EXPECT_EQ(S_OK, (efs.p->*r.first)(kSession, &value));
        EXPECT_EQ(r.second, Narrow(value));
    }
    EXPECT_EQ(S_OK, efs->WriteCORVUserFlags(kSession, CComBSTR(L"new-user-flags")));
    EXPECT_EQ(S_OK, efs->WriteCORVMachineFlags(kSession, CComBSTR(L"new-machine-flags")));
    EXPECT_EQ(S_OK, efs->WriteUserEmailAddress(kSession, CComBSTR(L"new@example.test")));
    EXPECT_EQ("new-user-flags", user.GetText("MiscFlags"));
    EXPECT_EQ("new-machine-flags", machine.GetText("MiscFlags"));
    EXPECT_EQ("new@example.test", user.GetText("EmailAddress"));
}

// Upper-case hex with two characters per byte, so the text is 2 * kDataKeySize characters long.
// `_snprintf` writes two digits plus a NUL into `pair`, and only the digits are appended.
std::string DataKeyText(const BYTE* key) {
    std::string text;
    char pair[3];
    for (int i = 0; i < kDataKeySize; ++i) {
        _snprintf(pair, sizeof pair, "%02X", key[i]);
        text.append(pair, 2);
    }
    return text;
}

// Runs the cipher directly with the given key, so the COM method's output can be compared with it
// exactly. `k1` and `k2` are scratch key schedules.
std::string ExpectedEncryption(const BYTE* key, const char* clear) {
    DesKeySchedule k1, k2;
    CStringA encrypted;
    EXPECT_EQ(S_OK, EncryptDataWithKey(key, clear, k1, k2, encrypted));
    return encrypted.GetString();
}

TEST_F(EFSObject, DataIsEncryptedUnderTheInstallationsKey) {
    CComPtr<IEFS> efs = CreateEFS();
    CComBSTR clear(L"policy 4711"), ignored(L"ignored");
    // Every argument except `clear` stays the same across calls, and results are compared with the
    // cipher run on the clear text alone.
    auto encrypt = [&](HRESULT expected) {
        CComBSTR encrypted;
        EXPECT_EQ(expected, efs->EncryptData(ignored, ignored, ignored, clear, 3, &encrypted));
        return encrypted;
    };
    auto roundTrip = [&](const CComBSTR& encrypted) {
        CComBSTR back;
        EXPECT_EQ(S_OK, efs->DecryptData(nullptr, nullptr, encrypted, &back));
        return Narrow(back);
    };

    // Without the setting: the built-in default key.
    CComBSTR byDefault = encrypt(S_OK);
    EXPECT_EQ(ExpectedEncryption(kDefaultDataKey, "policy 4711"), Narrow(byDefault));
    EXPECT_EQ("policy 4711", roundTrip(byDefault));

    // Only the machine's setting counts.
    BYTE other[kDataKeySize];
    // Any key that differs from the default will do: here the bytes are 0x31, 0x38, 0x3F, and so
    // on.
    for (int i = 0; i < kDataKeySize; ++i) other[i] = static_cast<BYTE>(0x31 + 7 * i);
    user.SetString("DataKey", DataKeyText(other));
    // A DataKey in the user settings changes nothing; the result still matches the default key.
    EXPECT_EQ(Narrow(byDefault), Narrow(encrypt(S_OK)));
    machine.SetString("DataKey", DataKeyText(other));
    CComBSTR underOther = encrypt(S_OK);
    EXPECT_EQ(ExpectedEncryption(other, "policy 4711"), Narrow(underOther));
    EXPECT_EQ("policy 4711", roundTrip(underOther));
    machine.SetString("DataKey", "");  // empty: the default again
    EXPECT_EQ(Narrow(byDefault), Narrow(encrypt(S_OK)));

    // A setting that is not a usable key encrypts and decrypts nothing.
    const std::string weak = "0101010101010101" + DataKeyText(other).substr(16);
    // The other bad settings are text that is not hex, one byte short, one byte long, and the
    // right length with a non-hex first pair.
    for (const std::string& bad : {std::string("not hexadecimal"), DataKeyText(other).substr(2),
                                   DataKeyText(other) + "00", "zz" + DataKeyText(other).substr(2), weak}) {
        machine.SetString("DataKey", bad);
        EXPECT_EQ(nullptr, encrypt(E_FAIL).m_str) << bad;
        CComBSTR back(L"untouched");
        // Decryption also fails under a bad setting, even for text that the default key encrypted,
        // and it clears the caller's output.
        EXPECT_EQ(E_FAIL, efs->DecryptData(nullptr, nullptr, byDefault, &back)) << bad;
        EXPECT_EQ(nullptr, back.m_str);
    }
}

TEST_F(EFSObject, DataCipherRefusesBadArguments) {
    CComPtr<IEFS> efs = CreateEFS();
    CComBSTR out;
    EXPECT_EQ(E_POINTER, efs->EncryptData(nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(E_POINTER, efs->EncryptData(nullptr, nullptr, nullptr, CComBSTR(L"x"), 0, nullptr));
    EXPECT_EQ(E_POINTER, efs->DecryptData(nullptr, nullptr, CComBSTR(L"8Xabc"), nullptr));
    // Each of these texts is refused with E_FAIL rather than decrypted to something.
    for (const wchar_t* malformed : {L"", L"no count", L"16Xshort", L"-8XAAAAAAAAAAA="}) {
        CComBSTR back;
        EXPECT_EQ(E_FAIL, efs->DecryptData(nullptr, nullptr, CComBSTR(malformed), &back)) << Narrow(malformed);
    }
    // These report through the HRESULT only.
    EXPECT_EQ(0u, LastError(efs));
}

}  // namespace
