// Site credentials through the registered object, in option 'A' on a store of the test's own:
// writing sites, site handles and the four getters, the caller's dictionaries (the system's
// Scripting.Dictionary and one of the tests' own that fails on request), and the site list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EFSTestSupport.h"
#include "RzUtils.h"
#include "ScriptedDictionary.h"
#include "SystemDictionary.h"
#include "SessionSharedMemory.h"
#include "SiteRecord.h"
#include "scrrun.h"

namespace {

using efstest::As;
using efstest::CreateEFS;
using efstest::LastError;
using efstest::Narrow;
using efstest::ThreadError;

const wchar_t kMasterUser[] = L"siteowner";
const wchar_t kMasterPassword[] = L"Site-owner-7";
const std::string kFailureText = "Check Error Code, SSO Error";
const long kInvalidSite = static_cast<long>(SSOERR_INVALID_SITE);
const long kNotFound = static_cast<long>(SSOERR_SITE_NOT_FOUND);

struct Site {
    std::wstring key, user, password, pin, comment;
};

class EFSSiteCredentials : public efstest::LoginTest {
protected:
    void SetUp() override {
        efstest::LoginTest::SetUp();
        session = CreateAndLogin(efs, kMasterUser, kMasterPassword);
        ASSERT_NE(0, session);
    }

    long Write(IEFS* through, const Site& s) {
        long status = 12345;
        EXPECT_EQ(S_OK, through->SSOWriteSiteInfo(CComBSTR(s.key.c_str()), CComBSTR(s.user.c_str()),
                                                  CComBSTR(s.password.c_str()), CComBSTR(s.password.c_str()),
                                                  CComBSTR(s.pin.c_str()), CComBSTR(s.comment.c_str()), &status));
        return status;
    }
    long Write(const Site& s) { return Write(efs, s); }
    long Handle(IEFS* through, const wchar_t* key, long sessionHandle) {
        long handle = 12345;
        EXPECT_EQ(S_OK, through->SSOGetSiteHandle(sessionHandle, key ? CComBSTR(key) : CComBSTR(), &handle));
        return handle;
    }
    long Handle(const wchar_t* key) { return Handle(efs, key, session); }

    using Getter = HRESULT (STDMETHODCALLTYPE IEFS::*)(long, long, BSTR*);
    // A getter's text; "(null)" when it gave none.
    std::string Get(IEFS* through, Getter getter, long sessionHandle, long siteHandle) {
        CComBSTR text;
        EXPECT_EQ(S_OK, (through->*getter)(sessionHandle, siteHandle, &text));
        return text.m_str ? Narrow(text) : "(null)";
    }
    // The four texts of the site that the handle names, joined by "|".
    std::string ReadAll(IEFS* through, long sessionHandle, long siteHandle) {
        return Get(through, &IEFS::SSOGetUserName, sessionHandle, siteHandle) + "|" +
               Get(through, &IEFS::SSOGetPassword, sessionHandle, siteHandle) + "|" +
               Get(through, &IEFS::SSOGetPIN, sessionHandle, siteHandle) + "|" +
               Get(through, &IEFS::SSOGetComment, sessionHandle, siteHandle);
    }
    std::string ReadAll(long siteHandle) { return ReadAll(efs, session, siteHandle); }

    // The keys GetSites lists under the items 0, 1, ... of a system dictionary.
    std::vector<std::string> List(long matchType, const wchar_t* matchValue) {
        CComPtr<IDictionary> dictionary = NewDictionary();
        CComVariant stale(L"stale");
        CComVariant staleKey(L"left from before");
        dictionary->put_Item(&staleKey, &stale);
        EXPECT_EQ(S_OK, efs->GetSites(session, dictionary, static_cast<SSOMATCHTYPE>(matchType), CComBSTR(matchValue)));
        return efstest::Items(dictionary);
    }

    static CComPtr<IDictionary> NewDictionary() { return efstest::NewDictionary(); }
    static std::string Item(IDictionary* dictionary, const CComVariant& key) { return efstest::Item(dictionary, key); }

    long session = 0;
};

const Site kCarrier = {L"Carrier One", L"agent7", L"Pw-carrier-1", L"4711", L"main office"};

TEST_F(EFSSiteCredentials, AWrittenSiteReadsBackByItsHandle) {
    ASSERT_EQ(0, Write(kCarrier));
    long handle = Handle(L"Carrier One");
    ASSERT_NE(0, handle);
    EXPECT_EQ(0u, LastError(efs));
    EXPECT_EQ("agent7|Pw-carrier-1|4711|main office", ReadAll(handle));
    CComBSTR current;
    ASSERT_EQ(S_OK, efs->SSOGetCurrentSite(&current));
    EXPECT_EQ("Carrier One", Narrow(current));

    // Equal passwords replace the site; different ones change nothing.
    ASSERT_EQ(0, Write({L"carrier one", L"agent8", L"Pw-new-2", L"", L""}));
    long status = 0;
    ASSERT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(L"Carrier One"), CComBSTR(L"x"), CComBSTR(L"one"),
                                          CComBSTR(L"two"), CComBSTR(L""), CComBSTR(L""), &status));
    EXPECT_EQ(static_cast<long>(SSOERR_PWD_MISMATCH), status);
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_PWD_MISMATCH), LastError(efs));
    // Byte for byte: passwords that differ only after a NUL differ.
    CComBSTR withNul1(3, L"a\0b"), withNul2(3, L"a\0c");
    ASSERT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(L"Carrier One"), CComBSTR(L"x"), withNul1, withNul2,
                                          CComBSTR(L""), CComBSTR(L""), &status));
    EXPECT_EQ(static_cast<long>(SSOERR_PWD_MISMATCH), status);

    EXPECT_EQ("agent8|Pw-new-2||", ReadAll(Handle(L"CARRIER ONE")));
}

// A key that names no site is refused before the store; one the store cannot hold is refused by
// it. Either way nothing is written and the master login still works.
TEST_F(EFSSiteCredentials, KeysThatAreNoSitesWriteNothing) {
    const std::wstring tooLong(65, L'k');
    const std::wstring longest(64, L'k');
    struct Case {
        const wchar_t* key;  // null: a NULL BSTR
        long status;         // also the last error, but -1 leaves SSOERR_DB_ERROR
        long handleError;    // SSOGetSiteHandle's last error
    };
    const std::vector<Case> cases = {
        {nullptr, kInvalidSite, kInvalidSite},
        {L"", kInvalidSite, kInvalidSite},
        {L"ZEPMasterKey", kInvalidSite, kInvalidSite},
        {L" zepmasterkey ", kInvalidSite, kInvalidSite},
        {L"!@SampleInvalidSiteKey", kInvalidSite, kInvalidSite},
        {L"!@SAMPLEINVALIDSITEKEY", kInvalidSite, kInvalidSite},
        {L"   ", -1, kNotFound},
        {tooLong.c_str(), -1, kNotFound},
    };
    for (const Case& c : cases) {
        const std::string what = c.key ? Narrow(c.key) : "(NULL)";
        long status = 12345;
        ASSERT_EQ(S_OK, efs->SSOWriteSiteInfo(c.key ? CComBSTR(c.key) : CComBSTR(), CComBSTR(L"user"),
                                              CComBSTR(L"secret"), CComBSTR(L"secret"), CComBSTR(L"1"),
                                              CComBSTR(L"note"), &status))
            << what;
        EXPECT_EQ(c.status, status) << what;
        EXPECT_EQ(c.status == -1 ? static_cast<unsigned long>(SSOERR_DB_ERROR) : static_cast<unsigned long>(c.status),
                  LastError(efs))
            << what;
        EXPECT_EQ(0, Handle(c.key)) << what;
        EXPECT_EQ(static_cast<unsigned long>(c.handleError), LastError(efs)) << what;
    }
    EXPECT_EQ(std::vector<std::string>{}, List(SSOMATCH_ANY, L""));

    // The longest key the store holds is a site like any other.
    ASSERT_EQ(0, Write({longest, L"u", L"p", L"", L""}));
    EXPECT_EQ("u|p||", ReadAll(Handle(longest.c_str())));

    // The master record is untouched: the master login still opens a session.
    ASSERT_EQ(S_OK, efs->SSOLogOut(session));
    session = 0;
    ASSERT_EQ(S_OK, efs->SSOLogin(CComBSTR(kMasterUser), CComBSTR(kMasterPassword), &session));
    EXPECT_NE(0, session);
}

// The second write replaces the record, which keeps the key as last written.
TEST_F(EFSSiteCredentials, KeysDifferingInCaseNameOneSite) {
    ASSERT_EQ(0, Write({L"ABC", L"first", L"p1", L"", L""}));
    ASSERT_EQ(0, Write({L"abc", L"second", L"p2", L"", L""}));
    EXPECT_EQ(std::vector<std::string>{"abc"}, List(SSOMATCH_ANY, L""));
    EXPECT_EQ("second|p2||", ReadAll(Handle(L"aBc")));
}

TEST_F(EFSSiteCredentials, OnlyThisObjectsHandleOfThisSessionReadsTheSite) {
    ASSERT_EQ(0, Write(kCarrier));
    ASSERT_EQ(0, Write({L"Carrier Two", L"agent9", L"Pw-two", L"", L"second"}));
    CComPtr<IEFS> other = CreateEFS();
    const long own = Handle(L"Carrier One");
    const long others = Handle(other, L"Carrier One", session);
    ASSERT_NE(0, own);
    ASSERT_NE(0, others);
    EXPECT_NE(own, others);

    struct Case {
        const char* what;
        long sessionHandle, siteHandle;
        std::string texts;
        unsigned long lastError;
    };
    const std::string refused = "(null)|(null)|(null)|(null)";
    for (const Case& c : std::vector<Case>{
             {"its own", session, own, "agent7|Pw-carrier-1|4711|main office", 0},
             {"handle 0", session, 0, refused, SSOERR_INVALID_VALUE},
             {"another object's", session, others, refused, SSOERR_INVALID_VALUE},
             {"session 0", 0, own, refused, SSOERR_NOT_LOGGED_IN},
             {"another session", session + 1, own, refused, SSOERR_NOT_LOGGED_IN},
         }) {
        EXPECT_EQ(c.texts, ReadAll(efs, c.sessionHandle, c.siteHandle)) << c.what;
        if (c.lastError) {
            EXPECT_EQ(c.lastError, LastError(efs)) << c.what;
        }
    }

    EXPECT_EQ(E_POINTER, efs->SSOGetSiteHandle(session, CComBSTR(L"Carrier One"), nullptr));
    EXPECT_EQ(E_POINTER, efs->SSOGetPassword(session, own, nullptr));

    // The handle names whatever site is current.
    EXPECT_EQ(own, Handle(L"Carrier Two"));
    EXPECT_EQ("agent9|Pw-two||second", ReadAll(own));
    // A key without a record leaves the current site as it was.
    EXPECT_EQ(0, Handle(L"No Such Carrier"));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_SITE_NOT_FOUND), LastError(efs));
    EXPECT_EQ("agent9|Pw-two||second", ReadAll(own));
    // The login's time records are read like any site; the master record is no site.
    EXPECT_NE(0, Handle(L"LastLoginKey"));
    EXPECT_EQ(0, Handle(L"ZEPMasterKey"));
}

// A handle from before a log-out names no site in the next session; one whose session ran out
// answers "not logged in".
TEST_F(EFSSiteCredentials, StaleAndExpiredHandlesReadNothing) {
    ASSERT_EQ(0, Write(kCarrier));
    const long handle = Handle(L"Carrier One");
    ASSERT_NE(0, handle);

    ASSERT_EQ(S_OK, efs->SSOLogOut(session));
    EXPECT_EQ("(null)|(null)|(null)|(null)", ReadAll(handle));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
    ASSERT_EQ(S_OK, efs->SSOLogin(CComBSTR(kMasterUser), CComBSTR(kMasterPassword), &session));
    ASSERT_NE(0, session);
    EXPECT_EQ("(null)|(null)|(null)|(null)", ReadAll(handle));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_INVALID_VALUE), LastError(efs));
    EXPECT_EQ(handle, Handle(L"Carrier One"));
    EXPECT_EQ("agent7|Pw-carrier-1|4711|main office", ReadAll(handle));

    // Another object's log-in replaces the session: this object's site is stale as well.
    CComPtr<IEFS> other = CreateEFS();
    ASSERT_EQ(S_OK, other->SSOLogOut(session));
    ASSERT_EQ(S_OK, other->SSOLogin(CComBSTR(kMasterUser), CComBSTR(kMasterPassword), &session));
    EXPECT_EQ("(null)|(null)|(null)|(null)", ReadAll(handle));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_INVALID_VALUE), LastError(efs));
    EXPECT_EQ(handle, Handle(L"Carrier One"));

    // Idle past the time-out (the activity tick set back): the session has expired.
    SessionMapping mapping;
    ASSERT_TRUE(mapping.Map());
    mapping.View()->activityTick = GetTickCount() - (RzUtilsGetTimeoutMinutes(CORVREG_USER_THEN_MACHINE) * 60 + 5) * 1000;
    EXPECT_EQ("(null)|(null)|(null)|(null)", ReadAll(handle));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
    EXPECT_EQ(0, Handle(L"Carrier One"));
    long status = 0;
    ASSERT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(L"Carrier One"), CComBSTR(L"u"), CComBSTR(L"p"), CComBSTR(L"p"),
                                          CComBSTR(L""), CComBSTR(L""), &status));
    EXPECT_EQ(static_cast<long>(SSOERR_NOT_LOGGED_IN), status);
}

// A field that cannot be deciphered gives the failure text and the cipher's error; the other
// fields still read.
TEST_F(EFSSiteCredentials, AMalformedFieldGivesTheFailureTextAndTheOthersRead) {
    ASSERT_EQ(0, Write(kCarrier));
    CComBSTR stored;
    long status = -7;
    ASSERT_EQ(S_OK, priv->PrivLookupRecord(CComBSTR(L"Carrier One"), &stored, &status));
    ASSERT_EQ(0, status);
    CStringA fields[4];
    ASSERT_TRUE(ParseSiteRecord(CStringA(stored.m_str), fields[0], fields[1], fields[2], fields[3]));

    struct Case {
        const char* what;
        std::function<CStringA()> record;
        std::string texts;
    };
    auto build = [](const CStringA& a, const CStringA& b, const CStringA& c, const CStringA& d) {
        int size = 0;
        std::unique_ptr<char[]> record = BuildSiteRecord(a, b, c, d, &size);
        return CStringA(record.get());
    };
    for (const Case& c : std::vector<Case>{
             {"a password that is no enciphered value", [&] { return build(fields[0], "abc", fields[2], fields[3]); },
              "agent7|" + kFailureText + "|4711|main office"},
             {"a record cut short in the PIN", [&] { return CStringA(stored.m_str).Left(CStringA(stored.m_str).Find(fields[2]) + 4); },
              "agent7|Pw-carrier-1|" + kFailureText + "|" + kFailureText},
         }) {
        CStringA record = c.record();
        ASSERT_EQ(S_OK, priv->PrivReplaceRecord(CComBSTR(L"Carrier One"), CComBSTR(record.GetString()), 1000, &status));
        ASSERT_EQ(0, status) << c.what;
        const long handle = Handle(L"Carrier One");
        EXPECT_EQ(c.texts, ReadAll(handle)) << c.what;
        EXPECT_EQ(static_cast<unsigned long>(SSOERR_ENCRYPTION_ERROR), LastError(efs)) << c.what;

        CComPtr<IDictionary> dictionary = NewDictionary();
        for (const wchar_t* name : {L"name", L"pwd", L"pin", L"desc"}) {
            CComVariant key(name), empty(L"");
            dictionary->put_Item(&key, &empty);
        }
        // Another site first, so that GetSiteValues reads the record again.
        Handle(L"LastLoginKey");
        ASSERT_EQ(S_OK, efs->GetSiteValues(session, CComBSTR(L"Carrier One"), dictionary));
        EXPECT_EQ(c.texts, Item(dictionary, L"name") + "|" + Item(dictionary, L"pwd") + "|" + Item(dictionary, L"pin") +
                               "|" + Item(dictionary, L"desc"))
            << c.what;
    }
}

// The system's dictionary: each string key, lower-cased, gets the value its alias names (an
// unknown key an empty string); a key with capitals keeps its item and gains a lower-case one;
// other keys are left alone.
TEST_F(EFSSiteCredentials, GetSiteValuesFillsTheCallersDictionary) {
    ASSERT_EQ(0, Write(kCarrier));
    CComPtr<IDictionary> dictionary = NewDictionary();
    for (CComVariant key : {CComVariant(L"PWD"), CComVariant(L"Name"), CComVariant(7L), CComVariant(L"Other"),
                            CComVariant(L"username"), CComVariant(L"password"), CComVariant(L"pin"),
                            CComVariant(L"comment"), CComVariant(L"cmnt"), CComVariant(L"description")}) {
        CComVariant before(L"before");
        ASSERT_EQ(S_OK, dictionary->put_Item(&key, &before));
    }
    ASSERT_EQ(S_OK, efs->GetSiteValues(session, CComBSTR(L"carrier one"), dictionary));
    const std::vector<std::pair<CComVariant, std::string>> expected = {
        {L"PWD", "before"},         {L"pwd", "Pw-carrier-1"},     {L"Name", "before"},
        {L"name", "agent7"},        {CComVariant(7L), "before"}, {L"Other", "before"},
        {L"other", ""},             {L"username", "agent7"},      {L"password", "Pw-carrier-1"},
        {L"pin", "4711"},           {L"comment", "main office"},  {L"cmnt", "main office"},
        {L"description", "main office"}};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i].second, Item(dictionary, expected[i].first)) << i;
    long count = 0;
    dictionary->get_Count(&count);
    EXPECT_EQ(static_cast<long>(expected.size()), count);

    // The key became the current site.
    CComBSTR current;
    efs->SSOGetCurrentSite(&current);
    EXPECT_EQ("Carrier One", Narrow(current));
}

TEST_F(EFSSiteCredentials, DictionariesThatCannotBeFilled) {
    ASSERT_EQ(0, Write(kCarrier));
    // No dictionary, an object that is none, an empty key.
    EXPECT_EQ(E_INVALIDARG, efs->GetSiteValues(session, CComBSTR(L"Carrier One"), nullptr));
    EXPECT_EQ(E_INVALIDARG, efs->GetSiteValues(session, CComBSTR(L"Carrier One"), efs));
    EXPECT_EQ(E_INVALIDARG, efs->GetSiteValues(session, CComBSTR(L""), NewDictionary()));
    EXPECT_EQ(E_INVALIDARG, efs->GetSiteValues(session, nullptr, NewDictionary()));
    EXPECT_EQ(E_INVALIDARG, efs->GetSites(session, nullptr, SSOMATCH_ANY, nullptr));
    EXPECT_EQ(E_INVALIDARG, efs->GetSites(session, efs, SSOMATCH_ANY, nullptr));

    // No session, a reserved key, a key without a site: nothing is put.
    ScriptedDictionary untouched;
    untouched.keys = {CComVariant(L"pwd")};
    EXPECT_EQ(S_OK, efs->GetSiteValues(0, CComBSTR(L"Carrier One"), &untouched));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
    EXPECT_EQ(S_OK, efs->GetSiteValues(session, CComBSTR(L"ZEPMasterKey"), &untouched));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_INVALID_SITE), LastError(efs));
    EXPECT_EQ(S_OK, efs->GetSiteValues(session, CComBSTR(L"No Such Carrier"), &untouched));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_SITE_NOT_FOUND), LastError(efs));
    EXPECT_EQ(S_OK, efs->GetSites(0, &untouched, SSOMATCH_ANY, nullptr));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
    EXPECT_TRUE(untouched.puts.empty());
    EXPECT_EQ(0, untouched.removeAllCalls);

    // Failing calls of the dictionary end the filling with their result; puts made stay.
    ScriptedDictionary keysFail;
    keysFail.keys = {CComVariant(L"pwd")};
    keysFail.keysResult = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, efs->GetSiteValues(session, CComBSTR(L"Carrier One"), &keysFail));

    ScriptedDictionary noArray;
    noArray.keys = {CComVariant(L"pwd")};
    noArray.keysNotAnArray = true;
    ThreadError::Take();
    EXPECT_EQ(DISP_E_TYPEMISMATCH, efs->GetSiteValues(session, CComBSTR(L"Carrier One"), &noArray));
    ThreadError error = ThreadError::Take();
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_INVALID_VALUE), LastError(efs));
    EXPECT_EQ("Site value array", error.description);

    ScriptedDictionary secondPutFails;
    secondPutFails.keys = {CComVariant(L"name"), CComVariant(L"pwd"), CComVariant(L"pin")};
    secondPutFails.putsBeforeFailure = 1;
    secondPutFails.putFailure = E_OUTOFMEMORY;
    EXPECT_EQ(E_OUTOFMEMORY, efs->GetSiteValues(session, CComBSTR(L"Carrier One"), &secondPutFails));
    ASSERT_EQ(1u, secondPutFails.puts.size());
    EXPECT_EQ("agent7", Narrow(secondPutFails.puts[0].second.bstrVal));

    // A count larger than the keys it gives: only the keys given are read.
    ScriptedDictionary overcounted;
    overcounted.keys = {CComVariant(L"PIN")};
    overcounted.count = 1000;
    EXPECT_EQ(S_OK, efs->GetSiteValues(session, CComBSTR(L"Carrier One"), &overcounted));
    ASSERT_EQ(1u, overcounted.puts.size());
    EXPECT_EQ("pin", Narrow(overcounted.puts[0].first.bstrVal));
    EXPECT_EQ("4711", Narrow(overcounted.puts[0].second.bstrVal));

    ScriptedDictionary removeAllFails;
    removeAllFails.removeAllResult = E_FAIL;
    EXPECT_EQ(E_FAIL, efs->GetSites(session, &removeAllFails, SSOMATCH_ANY, nullptr));
    EXPECT_TRUE(removeAllFails.puts.empty());

    ASSERT_EQ(0, Write({L"Carrier Two", L"u", L"p", L"", L""}));
    ScriptedDictionary listPutFails;
    listPutFails.putsBeforeFailure = 1;
    listPutFails.putFailure = E_UNEXPECTED;
    EXPECT_EQ(E_UNEXPECTED, efs->GetSites(session, &listPutFails, SSOMATCH_ANY, nullptr));
    ASSERT_EQ(1u, listPutFails.puts.size());
    EXPECT_EQ(VT_I4, listPutFails.puts[0].first.vt);
    EXPECT_EQ(0, listPutFails.puts[0].first.lVal);
    EXPECT_EQ("Carrier One", Narrow(listPutFails.puts[0].second.bstrVal));
    for (ScriptedDictionary* d : {&untouched, &keysFail, &noArray, &secondPutFails, &overcounted, &removeAllFails,
                                  &listPutFails})
        EXPECT_EQ(1, d->references);
}

// GetSites lists the store's sites in key order, under the items 0, 1, 2, ...: never the login's
// records, and only the keys that pass the match.
TEST_F(EFSSiteCredentials, GetSitesMatchesKeysAndListsThemInKeyOrder) {
    for (const wchar_t* key : {L"xab", L"abd", L"Abc", L"xLastLoginKey"}) ASSERT_EQ(0, Write({key, L"u", L"p", L"", L""}));
    struct Case {
        long type;
        const wchar_t* value;
        std::vector<std::string> keys;
    };
    for (const Case& c : std::vector<Case>{
             {SSOMATCH_ANY, L"", {"Abc", "abd", "xab", "xLastLoginKey"}},
             {SSOMATCH_ANY, L"zzz", {"Abc", "abd", "xab", "xLastLoginKey"}},
             {SSOMATCH_PREFIX, L"ab", {"Abc", "abd"}},
             {SSOMATCH_PREFIX, L"AB", {"Abc", "abd"}},
             {SSOMATCH_CONTAINS, L"ab", {"Abc", "abd", "xab"}},
             {SSOMATCH_CONTAINS, L"lastlogin", {"xLastLoginKey"}},
             {3, L"ab", {}},
             {-1, L"ab", {}},
             {3, L"", {"Abc", "abd", "xab", "xLastLoginKey"}},
         }) {
        EXPECT_EQ(c.keys, List(c.type, c.value)) << c.type << " " << Narrow(c.value);
        EXPECT_EQ(0u, LastError(efs));
    }
}

}  // namespace
