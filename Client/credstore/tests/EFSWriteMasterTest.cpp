// Changing the master login through the credential manager made by class id: every site is
// enciphered again in one batch, all or nothing, also when the process doing it is killed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EFSTestSupport.h"
#include "LoginRecordKeys.h"
#include "LoginTestData.h"

namespace {

using efstest::As;
using efstest::CreateEFS;
using efstest::LastError;
using logintest::kLoginA;
using logintest::kLoginB;
using logintest::MasterLogin;

// Helper program started by the kill test; it gets "writemaster", the current login's name and
// password, the other login's name and password, and the ready event's name.
const char kChild[] = "efs_login_child.exe";

// The status starts at -7, so a call that never sets it counts as missing. Any nonzero status
// yields the "(missing)" marker rather than an empty string, which keeps an empty record apart
// from an absent one.
std::string Lookup(IEFSPriv* priv, const std::string& key) {
    CComBSTR value;
    long status = -7;
    priv->PrivLookupRecord(CComBSTR(key.c_str()), &value, &status);
    return status == 0 ? std::string(CStringA(value.m_str).GetString()) : std::string("(missing)");
}

// Stores the text as given, with its byte length. Returns the store's status: 0 on success, or -7
// when the call left it unset.
long Insert(IEFSPriv* priv, const std::string& key, const CStringA& value) {
    long status = -7;
    priv->PrivInsertRecord(CComBSTR(key.c_str()), CComBSTR(value.GetString()), value.GetLength(), &status);
    return status;
}

// Writes sites 0..count-1 enciphered under the login's password.
void WriteSites(IEFSPriv* priv, int count, const MasterLogin& login) {
    // A failing ASSERT_EQ here returns only from this helper, so the calling test keeps running
    // with the sites written so far.
    for (int i = 0; i < count; ++i) ASSERT_EQ(0, Insert(priv, logintest::SiteKey(i), logintest::SiteRecordText(i, login.password)));
}

// Every site reads its own values under the login's password.
void ExpectSites(IEFSPriv* priv, int count, const MasterLogin& login) {
    // Every mismatching site is counted, but only the first three are named, so a fully broken
    // 300-site store gives three messages and one count.
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        logintest::SiteValues site;
        const logintest::SiteValues expected = logintest::Site(i);
        bool read = logintest::ReadSite(priv, i, login.password, &site);
        // A site counts as read only when ReadSite succeeds and all four fields match; the loop
        // stops at the first field that differs.
        for (int f = 0; read && f < 4; ++f) read = site.field[f] == expected.field[f];
        if (!read && ++wrong <= 3) ADD_FAILURE() << logintest::SiteKey(i) << " does not read under " << CStringA(login.userName).GetString();
    }
    EXPECT_EQ(0, wrong);
}

// The confirmation defaults to the password itself, so only a case that passes its own
// confirmation can hit the mismatch rule. Returns the new session handle, or 0 when the change is
// refused; LastError then holds the reason.
long ChangeMaster(IEFS* efs, const MasterLogin& login, const wchar_t* confirmation = nullptr) {
    long handle = -1;
    EXPECT_EQ(S_OK, efs->SSOWriteMaster(CComBSTR(login.userName), CComBSTR(login.password),
                                        CComBSTR(confirmation ? confirmation : login.password), CComBSTR(L"pin"),
                                        CComBSTR(L"comment"), &handle));
    return handle;
}

// Adds no members; efs, priv, m_store and CreateAndLogin come from efstest::LoginTest.
class WriteMaster : public efstest::LoginTest {};

TEST_F(WriteMaster, EverySiteReadsTheSameUnderTheNewLogin) {
    // The handle of login A's session; after the change a different handle must replace it as the
    // shared session.
    const long before = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    WriteSites(priv, 20, kLoginA);
    // A site whose key merely contains a login record's name is a site like any other.
    ASSERT_EQ(0, Insert(priv, "xLastLoginKey", logintest::SiteRecordText(20, kLoginA.password)));
    // A record that cannot be read stays exactly as it is.
    const CStringA unreadable("1 x1 y7 not hex0 ");
    ASSERT_EQ(0, Insert(priv, "unreadable", unreadable));
    // A handle to site 3 taken under the old session, to show below that it still works under the
    // new one.
    long site = 0;
    ASSERT_EQ(S_OK, efs->SSOGetSiteHandle(before, CComBSTR(logintest::SiteKey(3).c_str()), &site));
    ASSERT_NE(0, site);

    const long after = ChangeMaster(efs, kLoginB);
    ASSERT_NE(0, after) << std::hex << LastError(efs);
    EXPECT_NE(before, after);
    // The new handle must be the one stored in the shared session, not merely returned.
    EXPECT_EQ(after, m_store.session()->sessionHandle);
    EXPECT_TRUE(logintest::MasterRecordIs(priv, kLoginB));
    ExpectSites(priv, 20, kLoginB);
    // The stored text must equal what the new password gives for site 20, so this site was
    // enciphered again like every other site.
    EXPECT_EQ(std::string(logintest::SiteRecordText(20, kLoginB.password).GetString()), Lookup(priv, "xLastLoginKey"));
    EXPECT_EQ(std::string(unreadable.GetString()), Lookup(priv, "unreadable"));
    // The time records stay in clear.
    CStringA fields[4];
    ASSERT_TRUE(ParseSiteRecord(Lookup(priv, kLastLoginRecordKey).c_str(), fields[0], fields[1], fields[2], fields[3]));
    EXPECT_EQ(CStringA(kLastLoginUser), fields[0]);

    // The object's current site stays and reads under the new session.
    CComBSTR password;
    EXPECT_EQ(S_OK, efs->SSOGetPassword(after, site, &password));
    EXPECT_EQ(logintest::Site(3).field[1], std::string(CStringA(password.m_str).GetString()));

    // Only the new login opens the store now.
    EXPECT_EQ(S_OK, efs->SSOLogOut(after));
    long handle = -1;
    EXPECT_EQ(S_OK, efs->SSOLogin(CComBSTR(kLoginA.userName), CComBSTR(kLoginA.password), &handle));
    // A refused login returns S_OK with handle 0, and the reason is SSOERR_BAD_LOGIN in LastError.
    EXPECT_EQ(0, handle);
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_BAD_LOGIN), LastError(efs));
    EXPECT_EQ(S_OK, efs->SSOLogin(CComBSTR(kLoginB.userName), CComBSTR(kLoginB.password), &handle));
    EXPECT_NE(0, handle);
}

// One refused new login: the test-name suffix, the login, an optional confirmation (nullptr means
// the password itself) and the error LastError must report.
struct RuleCase {
    const char* name;
    MasterLogin login;
    const wchar_t* confirmation;
    SSOERRORCODE error;
};

class WriteMasterRules : public WriteMaster, public ::testing::WithParamInterface<RuleCase> {};

// Each refusal must leave everything as it was: the same session handle, a master record still for
// login A, and three sites that read under A.
TEST_P(WriteMasterRules, ARefusedLoginChangesNothing) {
    const RuleCase& c = GetParam();
    const long session = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    WriteSites(priv, 3, kLoginA);
    EXPECT_EQ(0, ChangeMaster(efs, c.login, c.confirmation));
    EXPECT_EQ(static_cast<unsigned long>(c.error), LastError(efs));
    EXPECT_EQ(session, m_store.session()->sessionHandle);
    EXPECT_TRUE(logintest::MasterRecordIs(priv, kLoginA));
    ExpectSites(priv, 3, kLoginA);
}

// The lambda below turns each case's name into its test name. The lengths are in the names, for
// example "Pw-1234" is 7 characters.
INSTANTIATE_TEST_SUITE_P(
    NewLogins, WriteMasterRules,
    ::testing::Values(RuleCase{"name_of_1", {L"n", L"Carrier-pw1"}, nullptr, SSOERR_NAME_TOO_SHORT},
                      RuleCase{"name_with_a_space", {L"an agency", L"Carrier-pw1"}, nullptr, SSOERR_USERNAME_NOSPACES},
                      RuleCase{"password_of_7", {L"agency", L"Pw-1234"}, nullptr, SSOERR_PWD_TOO_SHORT},
                      RuleCase{"password_of_31", {L"agency", L"Pw-1234567890123456789012345678"}, nullptr,
                               SSOERR_PWD_TOO_LONG},
                      RuleCase{"name_of_31", {L"agency-agency-agency-agency-123", L"Carrier-pw1"}, nullptr,
                               SSOERR_PWD_TOO_LONG},
                      RuleCase{"weak", {L"agency", L"Carrierpw1"}, nullptr, SSOERR_PWD_TOO_SIMPLE},
                      RuleCase{"confirmation_differs", {L"agency", L"Carrier-pw1"}, L"Carrier-pw2", SSOERR_PWD_MISMATCH},
                      RuleCase{"outside_the_code_page", {L"agency", L"Carri\x0101r-pw1"}, nullptr, SSOERR_INVALID_VALUE}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST_F(WriteMaster, NeedsAnActiveSessionThatIsTheStoresMasterLogin) {
    // Before any session exists, the change is refused with SSOERR_NOT_LOGGED_IN.
    EXPECT_EQ(0, ChangeMaster(efs, kLoginB));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));

    const long session = CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    WriteSites(priv, 3, kLoginA);
    // Moves the session's last activity three hours back; the change is then refused as if no one
    // were logged in.
    m_store.session()->activityTick = GetTickCount() - 3 * 3600 * 1000;
    EXPECT_EQ(0, ChangeMaster(efs, kLoginB));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
    // Marks the session active again, so the next refusal comes from the master-record check and
    // not the login check.
    priv->PrivTouchSession();

    // A session whose login is not the store's (the store changed under it) deciphers nothing
    // right: re-enciphering from it would lose every site.
    long status = -7;
    // Replaces the master record with the stored text of the carrier-000 record, so the store's
    // master no longer matches the session's login while the session stays valid.
    priv->PrivReplaceRecord(CComBSTR(L"ZEPMasterKey"), CComBSTR(Lookup(priv, "carrier-000").c_str()), 1000, &status);
    ASSERT_EQ(0, status);
    const std::string master = Lookup(priv, "ZEPMasterKey");
    EXPECT_EQ(0, ChangeMaster(efs, kLoginB));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NO_MASTER_ACCESS), LastError(efs));
    // The refusal must leave the replaced master record byte for byte as it was, and the sites
    // still readable under A.
    EXPECT_EQ(master, Lookup(priv, "ZEPMasterKey"));
    ExpectSites(priv, 3, kLoginA);
    EXPECT_EQ(session, m_store.session()->sessionHandle);
}

// A child changes the master login back and forth over 300 sites and is killed at a random
// moment, 30 times: the store then answers to one of the two logins, and every site reads right
// under it.
TEST_F(WriteMaster, AKilledProcessLeavesOneLoginThatReadsEverySite) {
    const int kSites = 300;
    const int kRounds = 30;
    CreateAndLogin(efs, kLoginA.userName, kLoginA.password);
    WriteSites(priv, kSites, kLoginA);
    // Drops this process's objects; between rounds only the checker and the child use the store.
    priv.Release();
    efs.Release();

    // The store answers to one of the two logins, every site reads under it: that login.
    int answeredA = 0, answeredB = 0;
    // Opens a fresh object and finds the single login the master record answers to. It logs in
    // with that login, reads every site, and writes the login to *current while counting it in
    // answeredA or answeredB.
    auto check = [&](const MasterLogin** current) {
        // Clears the shared session and the store-change tick that a killed child may have left in
        // the mapping, before the fresh object is made.
        efstest::EndSharedSession(m_store.mapping());
        efstest::UnsetStoreChangeTick(m_store.mapping());
        CComPtr<IEFS> checker = CreateEFS();
        CComPtr<IEFSPriv> checkerPriv = As<IEFSPriv>(checker);
        const bool isA = logintest::MasterRecordIs(checkerPriv, kLoginA);
        const bool isB = logintest::MasterRecordIs(checkerPriv, kLoginB);
        // Inside a lambda an ASSERT returns only from the lambda; the caller's
        // ASSERT_NO_FATAL_FAILURE turns that into the end of the test.
        ASSERT_NE(isA, isB) << "the master record answers to exactly one login";
        *current = isA ? &kLoginA : &kLoginB;
        (isA ? answeredA : answeredB)++;
        long handle = 0;
        ASSERT_EQ(S_OK, checker->SSOLogin(CComBSTR((*current)->userName), CComBSTR((*current)->password), &handle));
        ASSERT_NE(0, handle) << std::hex << LastError(checker);
        ExpectSites(checkerPriv, kSites, **current);
        checker->SSOLogOut(handle);
    };

    // The seed is printed so that a failing run can be repeated with the same kill delays.
    const unsigned seed = GetTickCount();
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const MasterLogin* current = nullptr;
        ASSERT_NO_FATAL_FAILURE(check(&current));
        // The child changes the master from current to other.
        const MasterLogin& other = current == &kLoginA ? kLoginB : kLoginA;
        // Ends the shared session, so the child starts without this process's session.
        efstest::EndSharedSession(m_store.mapping());

        corvtest::NamedEvent ready;
        corvtest::Child child(kChild, "writemaster " + std::string(CStringA(current->userName)) + " " +
                                          std::string(CStringA(current->password)) + " " +
                                          std::string(CStringA(other.userName)) + " " +
                                          std::string(CStringA(other.password)) + " " + ready.name());
        ASSERT_TRUE(child.started());
        // If the child never signals ready, its exit code is shown.
        ASSERT_TRUE(child.WaitFor(ready)) << "child exit " << child.Wait(0);
        // The kill comes 0 to 399 ms after the child signals ready.
        Sleep(random() % 400);
        // The child must still be running when it is killed; a child that had already ended would
        // test no interrupted change.
        ASSERT_EQ(WAIT_TIMEOUT, WaitForSingleObject(child.handle(), 0)) << "child ended with " << child.Wait(0);
        child.Kill();
    }
    const MasterLogin* last = nullptr;
    // One last check after the final kill; no ASSERT_NO_FATAL_FAILURE wraps it, so a fatal failure
    // inside ends only the lambda.
    check(&last);
    printf("the store answered %d times to the first login and %d times to the second\n", answeredA, answeredB);
}

}  // namespace
