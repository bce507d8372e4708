// The object's C++ side, which only CorvCli's own code calls (error reporting, the cipher and the
// record writer): this program is built from the same objects as CorvCli.dll (module, resources,
// credential store, shared code) and makes the object in its own process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CEFS.h"
#include "ComStubs.h"
#include "EFSTestSupport.h"
#include "ProcessState.h"
#include "SiteRecord.h"

namespace {

using efstest::LastError;
using efstest::LastErrorCode;
using efstest::ThreadError;

// Fixture that makes the credential manager inside this process so tests can call its C++ methods
// through the raw pointer `object` while COM calls go through `efs`; both hold a reference of
// their own.
class CEFSInProcess : public efstest::EFSTest {
protected:
    void SetUp() override {
        // CreateInstance hands back an object whose reference count is zero, so nothing owns it
        // yet.
        ASSERT_EQ(S_OK, CComObject<CEFS>::CreateInstance(&object));
        // The raw pointer takes a reference here, so `object` stays valid for the whole test even
        // while `efs` is being reassigned or released.
        object->AddRef();
        efs = object;
    }
    void TearDown() override {
        // The interface reference goes first; the explicit Release below then drops the last count
        // and destroys the object.
        efs.Release();
        if (object) object->Release();
    }

    CComObject<CEFS>* object = nullptr;
    CComPtr<IEFS> efs;
};

// Every code's message, as the last error text and the error object's description.
TEST_F(CEFSInProcess, EveryErrorCodeHasItsMessage) {
    // Codes that have no text of their own all map to this one message, including a value outside
    // the enumeration.
    const char* undefined = "Undefined SSO error code.";
    const std::vector<std::pair<SSOERRORCODE, const char*>> messages = {
        {SSOERR_DB_ERROR, "SSO internal error; database error."},
        {SSOERR_BAD_LOGIN, "SSO login failed; the user name or password is incorrect."},
        {SSOERR_NOT_LOGGED_IN, "SSO operation failed; user is not logged in."},
        {SSOERR_SITE_NOT_FOUND, "SSO record not found."},
        {SSOERR_TOO_MANY_FAILED_LOGINS,
         "SSO login denied; too many incorrect name/password attempts. Wait at least 30 seconds before another "
         "login attempt."},
        {SSOERR_INVALID_SITE, "SSO operation failed; invalid site code."},
        {SSOERR_NAME_TOO_SHORT, undefined},
        {SSOERR_NAME_TOO_LONG, undefined},
        {SSOERR_PWD_TOO_SHORT, "Login password too short; must be at least 8 characters."},
        {SSOERR_PWD_TOO_LONG, undefined},
        {SSOERR_PWD_TOO_SIMPLE,
         "Login password is too easily broken; password must contain at least one letter, one numeric digit, and "
         "one special character."},
        {SSOERR_PWD_MISMATCH, "Login passwords do not match."},
        {SSOERR_DB_CREATE_FAILED, "Creation of SSO database file failed."},
        {SSOERR_CHANGE_DB_PATH, "SSO DB path can't be changed while open; call SSOClose() first."},
        {SSOERR_OUTOFMEMORY, undefined},
        {SSOERR_BAD_POINTER, undefined},
        {SSOERR_CLIENT_OBSOLETE, undefined},
        {SSOERR_CONFIG, undefined},
        {SSOERR_INVALID_VALUE, "Invalid value or parameter."},
        {SSOERR_INACTIVEDAYS_EXCEEDED, undefined},
        {SSOERR_USERNAME_NOSPACES, "The login name cannot contain spaces"},
        {SSOERR_CRYPT_INIT, "SSO internal error; encryption initialization failed."},
        {SSOERR_ACCESS_DENIED, "SSO Access Denied."},
        {SSOERR_NO_MASTER_ACCESS, "SSO operation failed; invalid master access."},
        {SSOERR_INVALID_FIELD, "SSO record not found; the requested field is not in the database."},
        {SSOERR_ENCRYPTION_ERROR, "SSO encryption operation failed."},
        {SSOERR_NAMEPWD_TOO_LONG, undefined},
        {SSOERR_UNDEFINED, undefined},
        {SSOERR_INVALID, undefined},
        {static_cast<SSOERRORCODE>(0x80041234), undefined},
    };
    CComPtr<IErrorInfo> own;
    // The object answers for IErrorInfo itself, so this pointer reads the description that
    // ReportError leaves on the object.
    ASSERT_EQ(S_OK, efs->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&own)));
    // Each ReportError must set three things at once: the object's own description, the thread's
    // error object (taken, and so cleared, by Take), and the code LastError returns through the
    // interface.
    for (const auto& m : messages) {
        object->ReportError(m.first);
        CComBSTR description;
        own->GetDescription(&description);
        EXPECT_EQ(m.second, efstest::Narrow(description)) << std::hex << m.first;
        EXPECT_EQ(m.second, ThreadError::Take().description) << std::hex << m.first;
        EXPECT_EQ(static_cast<unsigned long>(m.first), LastError(efs));
    }
    // Reporting success clears the error. The description is set to "x" beforehand so an empty
    // result proves GetDescription overwrote it.
    object->ReportError(SSOERR_OK);
    CComBSTR description(L"x");
    own->GetDescription(&description);
    EXPECT_EQ("", efstest::Narrow(description));
    EXPECT_EQ(0u, LastError(efs));
}

struct KeyCase {
    const char* name;
    std::string keyText;
    // A nonzero status is both the expected out-value and the expected last error.
    long status;  // 0: a key is made
    const char* message;
};

class PrepareKeyCases : public CEFSInProcess, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PrepareKeyCases, StatusLastErrorAndErrorObject) {
    const KeyCase& c = GetParam();
    // 12345 is a sentinel: a successful PrepareKey must leave the status untouched.
    long status = 12345;
    std::unique_ptr<KeyMaterial> key =
        object->PrepareKey(CStringA(c.keyText.data(), static_cast<int>(c.keyText.size())), &status);
    // Success means a key object, no change to the status and no last error.
    if (c.status == 0) {
        ASSERT_TRUE(key);
        EXPECT_EQ(12345, status);
        EXPECT_EQ(0u, LastError(efs));
        return;
    }
    EXPECT_FALSE(key);
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(static_cast<unsigned long>(c.status), LastError(efs));
    // LastErrorCode is compared with the low 16 bits of the full SSO code.
    EXPECT_EQ(c.status & 0xFFFF, LastErrorCode(efs));
    ThreadError error = ThreadError::Take();
    EXPECT_EQ(c.message, error.description);
    // The error object names the class's ProgID as its source.
    EXPECT_EQ("CorvCli.SSOCredMgr.1", error.source);
}

const long kTooShort = static_cast<long>(SSOERR_PWD_TOO_SHORT);
const long kCryptInit = static_cast<long>(SSOERR_CRYPT_INIT);
const char kTooShortText[] = "Login password too short; must be at least 8 characters.";
const char kCryptInitText[] = "SSO internal error; encryption initialization failed.";

// Key texts shorter than eight bytes, the empty one included, give PWD_TOO_SHORT; the three texts
// the cipher's key setup refuses give CRYPT_INIT; eight bytes or more otherwise give a key. The
// lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    KeyTexts, PrepareKeyCases,
    ::testing::Values(KeyCase{"seven_bytes", "1234567", kTooShort, kTooShortText},
                      KeyCase{"empty", "", kTooShort, kTooShortText},
                      KeyCase{"weak_K1", std::string(8, '\x01'), kCryptInit, kCryptInitText},
                      KeyCase{"semi_weak_K1", "\x01\xFE\x01\xFE\x01\xFE\x01\xFE", kCryptInit, kCryptInitText},
                      KeyCase{"weak_K2", "ABCDEFGH" + std::string(8, '\xFE'), kCryptInit, kCryptInitText},
                      KeyCase{"eight_bytes", "ABCDEFGH", 0, ""},
                      KeyCase{"long", "a master password of some length", 0, ""}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(CEFSInProcess, EnciphersInTheStoredFormat) {
    const struct {
        const char* value;
        const char* hex;
    } vectors[] = {{"secret", "8bd3966d341a6ff7"}, {"Hello, World!", "569add2ed6f641761d8b4afdaa6591b7"}};
    for (const auto& v : vectors) {
        long status = 12345;
        CStringA enciphered, back;
        // With `false`, the value is enciphered as lowercase hex under the key text passed in.
        EXPECT_EQ(0, object->EncipherValue(v.value, &status, "ABCDEFGHIJKLMNOP", &enciphered, false));
        EXPECT_EQ(0, status);
        EXPECT_EQ(v.hex, std::string(enciphered.GetString()));
        // Deciphering the uppercase form must give the same value back, so hex case is not
        // significant on input.
        CStringA upper(enciphered);
        upper.MakeUpper();
        EXPECT_EQ(0, object->DecipherValue(upper, "ABCDEFGHIJKLMNOP", &back, &status, false));
        EXPECT_EQ(v.value, std::string(back.GetString()));
    }
    // Only the first 16 bytes of a key text count.
    CStringA a, b;
    long status = 0;
    // Both key texts share their first 16 bytes, "0123456789abcdef", and differ only after them.
    object->EncipherValue("value", &status, "0123456789abcdef-one", &a, false);
    object->EncipherValue("value", &status, "0123456789abcdef-two", &b, false);
    EXPECT_EQ(a, b);

    // The Base64 form under a key already set up.
    ASSERT_TRUE(object->PrepareKey("ABCDEFGHIJKLMNOP", &status));
    CStringA base64, back;
    EXPECT_EQ(0, object->EncipherValue("secret", &status, "", &base64, true));
    EXPECT_EQ("8X", std::string(base64.Left(2).GetString()));
    EXPECT_EQ(0, object->DecipherValue(base64, "", &back, &status, true));
    EXPECT_EQ("secret", std::string(back.GetString()));
}

TEST_F(CEFSInProcess, DecipherRefusesWhatItCannotRead) {
    CStringA value("stale");
    long status = 0;
    // 15 hex digits cannot be a whole enciphered value. The call fails with ENCRYPTION_ERROR and
    // empties the output, but sets no last error.
    EXPECT_EQ(-1, object->DecipherValue("8b04255b279e536", "ABCDEFGHIJKLMNOP", &value, &status, false));
    EXPECT_EQ(static_cast<long>(SSOERR_ENCRYPTION_ERROR), status);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(0u, LastError(efs));  // malformed input is the caller's to report

    // A key text of five bytes is refused as too short. Unlike malformed input, this refusal is
    // also recorded as the last error.
    EXPECT_EQ(-1, object->DecipherValue("8bd3966d341a6ff7", "short", &value, &status, false));
    EXPECT_EQ(kTooShort, status);
    EXPECT_EQ(static_cast<unsigned long>(kTooShort), LastError(efs));

    // A Base64-mode text without its count is rejected as an encryption error.
    EXPECT_EQ(-1, object->DecipherValue("no count here", "", &value, &status, true));
    EXPECT_EQ(static_cast<long>(SSOERR_ENCRYPTION_ERROR), status);
}

// WriteSiteRecord, then the record read back through the object and deciphered field by field.
TEST_F(CEFSInProcess, SiteRecordIsWrittenAndReadBack) {
    // The store must be open before records are written or looked up.
    ASSERT_EQ(0, object->OpenSSODB());
    // A unique key keeps this record from meeting one left by another run or test.
    const std::wstring wideKey = efstest::UniqueKey(L"carrier");
    const CStringA recordKey(wideKey.c_str());
    const CStringA keyText("the master password");

    // Looks the record up, splits it into its four enciphered fields and deciphers each nonempty
    // one; an empty stored field stays empty without deciphering. It returns the lookup status, so
    // a missing record shows as nonzero.
    auto readBack = [&](CStringA fields[4]) {
        CComBSTR value;
        long status = 12345;
        EXPECT_EQ(S_OK, object->PrivLookupRecord(CComBSTR(wideKey.c_str()), &value, &status));
        if (status != 0) return status;
        CStringA enciphered[4];
        EXPECT_TRUE(ParseSiteRecord(CStringA(value.m_str), enciphered[0], enciphered[1], enciphered[2], enciphered[3]));
        for (int i = 0; i < 4; ++i) {
            if (enciphered[i].IsEmpty()) {
                fields[i].Empty();
                continue;
            }
            long cipherStatus = 0;
            EXPECT_EQ(0, object->DecipherValue(enciphered[i], keyText, &fields[i], &cipherStatus, false));
        }
        return status;
    };

    long status = 12345;
    // Site mode keeps leading and trailing spaces, as the checks on "pass word " and " a note"
    // show.
    object->WriteSiteRecord(keyText, &status, SiteRecordMode::Site, recordKey, "jdoe", "pass word ", "", " a note");
    EXPECT_EQ(0, status);
    CStringA fields[4];
    ASSERT_EQ(0, readBack(fields));
    EXPECT_EQ("jdoe", std::string(fields[0].GetString()));
    EXPECT_EQ("pass word ", std::string(fields[1].GetString()));
    EXPECT_EQ("", std::string(fields[2].GetString()));
    EXPECT_EQ(" a note", std::string(fields[3].GetString()));

    // Written again: the record is replaced. In master mode the PIN and comment stay empty.
    object->WriteSiteRecord(keyText, &status, SiteRecordMode::Master, recordKey, "jdoe", "new secret", "1234", "x");
    EXPECT_EQ(0, status);
    ASSERT_EQ(0, readBack(fields));
    EXPECT_EQ("new secret", std::string(fields[1].GetString()));
    EXPECT_EQ("", std::string(fields[2].GetString()));
    EXPECT_EQ("", std::string(fields[3].GetString()));

    // A key text the cipher refuses writes nothing.
    object->WriteSiteRecord("short", &status, SiteRecordMode::Site, recordKey, "other", "other", "", "");
    EXPECT_EQ(kTooShort, status);
    ASSERT_EQ(0, readBack(fields));
    EXPECT_EQ("new secret", std::string(fields[1].GetString()));

    // The record is removed so the profile store ends as it began.
    object->PrivDeleteRecord(CComBSTR(wideKey.c_str()), &status);
    EXPECT_EQ(0, status);
}

}  // namespace

namespace {

// An agent that answers SSOSessionTimeRemaining, as CorvUser's SSO agent does.
class TimeRemainingAgent : public ISSOAgentNotImplemented {
public:
    explicit TimeRemainingAgent(long seconds) : m_seconds(seconds) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ISSOAgent) ? static_cast<ISSOAgent*>(this)
                                                                                     : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: releasing never frees the object.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SSOSessionTimeRemaining(long* seconds) override {
        // Lets a test check how many times the object asked for the remaining time.
        ++calls;
        *seconds = m_seconds;
        return S_OK;
    }
    // Finds the record "FOUND" only, with the value "agent's value".
    STDMETHODIMP PrivLookupRecord(BSTR key, BSTR* value, long* status) override {
        const bool found = key && wcscmp(key, L"FOUND") == 0;
        // The out-value is written only on a hit; on a miss the caller's string is left as it was.
        if (found) *value = SysAllocString(L"agent's value");
        *status = found ? 0L : static_cast<long>(SSOERR_SITE_NOT_FOUND);
        return S_OK;
    }
    int calls = 0;

private:
    long m_seconds;
};

// Makes the protected UseAgent callable from the tests.
class AgentModeEFS : public CEFS {
public:
    using CEFS::UseAgent;
};

class AgentMode : public efstest::EFSTest {
protected:
    // Puts the profile's own store aside for the test, so StoreExists shows whether anything
    // created one.
    efstest::ProductStoreAside m_store;
};

// The two methods that the agent does not carry: LoggedIn asks the agent for the time remaining;
// SSOCreateDB is refused, since the store of such a caller is the agent's.
TEST_F(AgentMode, LoggedInAsksTheAgentAndCreationIsRefused) {
    CComObject<AgentModeEFS>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<AgentModeEFS>::CreateInstance(&object));
    CComPtr<IEFS> efs(object);
    // A positive remaining time means logged in and zero means not; each new agent must be asked
    // exactly once.
    for (long seconds : {600L, 0L}) {
        TimeRemainingAgent agent(seconds);
        object->UseAgent(&agent);
        VARIANT_BOOL loggedIn = VARIANT_FALSE;
        EXPECT_EQ(S_OK, efs->LoggedIn(&loggedIn));
        EXPECT_EQ(seconds > 0 ? VARIANT_TRUE : VARIANT_FALSE, loggedIn);
        EXPECT_EQ(1, agent.calls);
    }
    TimeRemainingAgent agent(600);
    object->UseAgent(&agent);
    // Creating a database is refused with E_ACCESSDENIED, ACCESS_DENIED is recorded as the last
    // error, and no store file appears.
    EXPECT_EQ(E_ACCESSDENIED, efs->SSOCreateDB(CComBSTR(L"agency"), CComBSTR(L"Carrier-pw1"), nullptr));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_ACCESS_DENIED), LastError(efs));
    EXPECT_FALSE(m_store.StoreExists());
    // The agent is detached before the stack object it points to goes away.
    object->UseAgent(nullptr);
}

// A lookup through the agent writes the caller's value only when the record is found, as a
// lookup of the process's own store does.
TEST_F(AgentMode, ALookupLeavesTheCallersValueUnlessTheRecordIsFound) {
    CComObject<AgentModeEFS>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<AgentModeEFS>::CreateInstance(&object));
    CComPtr<IEFS> efs(object);
    TimeRemainingAgent agent(600);
    object->UseAgent(&agent);
    // The private interface is queried from the same object, so it shares the agent set above.
    CComQIPtr<IEFSPriv> priv(efs);
    ASSERT_TRUE(priv);

    // Pre-filled so the check below shows a miss leaves the caller's value alone.
    CComBSTR value(L"caller's value");
    long status = 0;
    EXPECT_EQ(S_OK, priv->PrivLookupRecord(CComBSTR(L"MISSING"), &value, &status));
    EXPECT_EQ(static_cast<long>(SSOERR_SITE_NOT_FOUND), status);
    EXPECT_STREQ(L"caller's value", value);

    // Emptied first, so a value after the call can only have come from the agent.
    value.Empty();
    EXPECT_EQ(S_OK, priv->PrivLookupRecord(CComBSTR(L"FOUND"), &value, &status));
    EXPECT_EQ(0, status);
    EXPECT_STREQ(L"agent's value", value);
    object->UseAgent(nullptr);
}

// A Resume that meets another Resume of the process running returns at once and leaves the
// caller's handle as it was.
TEST_F(CEFSInProcess, AResumeWhileAnotherRunsLeavesTheHandleAlone) {
    // Holding the process-wide resume flag stands in for a Resume already running; Taken confirms
    // the guard got it.
    ProcessGuard running(&ProcessState::resumeRunning);
    ASSERT_TRUE(running.Taken());
    long handle = 1234;
    // The second Resume returns S_OK at once without writing the handle, so the sentinel 1234
    // survives.
    EXPECT_EQ(S_OK, efs->Resume(CComBSTR(L""), &handle));
    EXPECT_EQ(1234, handle);
}

}  // namespace
