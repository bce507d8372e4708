// The login prompts as a person meets them: this program calls PromptAndCreateSSODB and
// PromptLogin in its own process (built from CorvCli.dll's objects) while tools/uidriver finds,
// fills and clicks their dialogs and error boxes. The credential manager is the registered one,
// in option 'A', on a store of the test's own (the profile's store is set aside).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvCliResource.h"
#include "EFSTestSupport.h"
#include "LoginPrompts.h"
#include "UiDriver.h"

namespace {

using corvtest::UiDriver;

// The captions that the driver's window steps look for. The creation dialog, the login dialog and
// the error box are told apart only by these.
const char kCreateTitle[] = "Corvanelink Carrier Database User Name and Password";
const char kLoginTitle[] = "Log in to Corvanelink";
const char kErrorTitle[] = "Corvanelink Error";

// The master login that CreateStore writes and that the tests type. The first test's cases show it
// passes every creation rule: ten characters, with letters, digits and '#'.
const char kUser[] = "agentsmith";
const char kPassword[] = "Secret#123";

// Driver steps.
std::string Window(const char* title) { return std::string("window #32770 \"") + title + "\" "; }
// Each step ends in a space, so steps can be joined into one script string. For example,
// Click(IDOK) gives "click 1 ". Type puts the text in quotes so that a value with spaces stays one
// argument.
std::string Type(int id, const std::string& text) { return "settext " + std::to_string(id) + " \"" + text + "\" "; }
std::string Click(int id) { return "click " + std::to_string(id) + " "; }
// Reads the error box's text, closes it and waits until it is gone.
std::string ErrorBox() { return Window(kErrorTitle) + "text -1 " + Click(IDOK) + "gone "; }

// What the driver prints for the steps above.
std::string WindowLine() {
    // The line expected each time a window step finds its dialog. It carries this process's id and
    // program name, which ties the dialog to the prompt run by this test process.
    return "window " + std::to_string(GetCurrentProcessId()) + " " + corvtest::ThisProgramName();
}
// The driver's answer to the "text -1" step of ErrorBox. Expected messages write the line break as
// the literal characters backslash-r backslash-n, so that is the form the driver's line is
// compared in.
std::string BoxLine(const std::string& message) { return "text -1 " + message; }

std::string Narrow(BSTR text) { return efstest::Narrow(text); }

// efs, m_store and user come from efstest::LoginTest. userName and password are the only state
// this fixture adds.
class LoginPrompts : public efstest::LoginTest {
protected:
    // Back to no store and no session.
    void RemoveStore() {
        // The session is ended before the store file is deleted. The change tick is then unset, so
        // a later CreateStore in the same test meets no store and no session.
        efstest::EndSharedSession(m_store.mapping());
        DeleteFileA(m_store.path());
        efstest::UnsetStoreChangeTick(m_store.mapping());
    }

    // A store with the master login kUser / kPassword and no session.
    void CreateStore() { ASSERT_EQ(S_OK, efs->SSOCreateDB(CComBSTR(kUser), CComBSTR(kPassword), nullptr)); }

    // Resume reports the current session, if any. Only a non-zero handle is logged out, so a case
    // that ended logged out leaves nothing to undo.
    void LogOut() {
        long session = 0;
        efs->Resume(nullptr, &session);
        if (session) {
            EXPECT_EQ(S_OK, efs->SSOLogOut(session));
        }
    }

    // The flag starts false, so a failing LoggedIn call reads as logged out as well as failing the
    // expectation.
    bool LoggedIn() {
        VARIANT_BOOL loggedIn = VARIANT_FALSE;
        EXPECT_EQ(S_OK, efs->LoggedIn(&loggedIn));
        return loggedIn == VARIANT_TRUE;
    }

    // Runs the database-creation prompt while the driver runs its steps; the driver's lines.
    std::vector<std::string> Create(const std::string& steps, bool expected, bool hideBox = true,
                                    bool* goToConfiguration = nullptr) {
        // The driver is started before the prompt because the prompt holds this thread until its
        // dialog closes. The driver's steps run alongside it.
        UiDriver driver(steps);
        EXPECT_TRUE(driver.started());
        // Emptied before each call, so each case checks only what this call hands out. A refused
        // prompt must leave both null.
        userName.Empty();
        password.Empty();
        EXPECT_EQ(expected, PromptAndCreateSSODB(efs, &userName, &password, goToConfiguration, hideBox, nullptr));
        // A non-zero Finish result fails the case and prints every line the driver gave, which
        // shows the step where the script stopped.
        EXPECT_EQ(0, driver.Finish()) << ::testing::PrintToString(driver.lines());
        return driver.lines();
    }

    // manager may be nullptr; the last test relies on the prompt then making its own credential
    // manager.
    std::vector<std::string> Login(IEFS* manager, const std::string& steps, bool expected) {
        UiDriver driver(steps);
        EXPECT_TRUE(driver.started());
        EXPECT_EQ(expected, PromptLogin(manager));
        EXPECT_EQ(0, driver.Finish()) << ::testing::PrintToString(driver.lines());
        return driver.lines();
    }

    CComBSTR userName, password;
};

// Each broken rule keeps dialog 203 open with its message and the focus on its field; Escape then
// ends the prompt without a database.
TEST_F(LoginPrompts, TheNewMasterLoginDialogShowsEachBrokenRule) {
    // longText is 31 characters, one more than the 30 the message allows. longPassword is "Pass#1"
    // (6 characters) plus 25, also 31, as checked before the loop.
    const std::string good = kPassword, longText(31, 'x');
    const std::string longPassword = "Pass#1" + std::string(25, 'w');
    struct Case {
        const char* what;
        std::string user, password, confirmation;
        const char* message;
        int focus;
    };
    // The last case has both a too-short name and a differing confirmation. Its expected message
    // is the mismatch, so the confirmation check comes before the name-length check.
    const std::vector<Case> cases = {
        {"empty fields", "", "", "", "Login name too short; must be at least 2 characters.", IDC_DB_USERNAME},
        {"one-character name", "a", good, good, "Login name too short; must be at least 2 characters.", IDC_DB_USERNAME},
        {"31-character name", longText, good, good,
         "Login user name or password too long; user names and passwords must not be longer than 30 characters.",
         IDC_DB_USERNAME},
        {"31-character password", kUser, longPassword, longPassword,
         "Login user name or password too long; user names and passwords must not be longer than 30 characters.",
         IDC_DB_PASSWORD},
        {"seven-character password", kUser, "Sec#123", "Sec#123",
         "Login password too short; must be at least 8 characters.", IDC_DB_PASSWORD},
        {"password without punctuation", kUser, "Secret123", "Secret123",
         "Login password is too easily broken; password must contain at least one letter, one numeric digit, and "
         "one special character.",
         IDC_DB_PASSWORD},
        {"differing confirmation", kUser, good, "Secret#124", "Login passwords do not match.", IDC_DB_PASSWORD},
        {"differing confirmation wins over a short name", "a", good, "other", "Login passwords do not match.",
         IDC_DB_PASSWORD},
    };
    // Guards the length arithmetic above. A 30-character password would reach a different rule and
    // the case would test the wrong message.
    ASSERT_EQ(31u, longPassword.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script fills the three fields, presses OK, reads and closes the error box, then
        // finds the dialog again. It records the focused control and the name field's text, and
        // ends the prompt with Escape.
        std::vector<std::string> lines =
            Create(Window(kCreateTitle) + Type(IDC_DB_USERNAME, c.user) + Type(IDC_DB_PASSWORD, c.password) +
                       Type(IDC_DB_CONFIRM, c.confirmation) + Click(IDOK) + ErrorBox() + Window(kCreateTitle) +
                       "focus text " + std::to_string(IDC_DB_USERNAME) + " key escape gone",
                   false);
        // The second WindowLine is the error box's window step. "text 201" followed by the typed
        // name shows the dialog kept the user's entry rather than clearing it.
        const std::vector<std::string> expected = {WindowLine(),
                                                   WindowLine(),
                                                   BoxLine(c.message),
                                                   "gone",
                                                   WindowLine(),
                                                   "focus " + std::to_string(c.focus),
                                                   "text 201 " + c.user,
                                                   "gone"};
        EXPECT_EQ(expected, lines);
        // Nothing was handed out, and no database was made.
        EXPECT_EQ(nullptr, userName.m_str);
        EXPECT_EQ(nullptr, password.m_str);
        EXPECT_FALSE(m_store.StoreExists());
    }
}

// Creating with a valid login hands the entered name and password back through the two BSTRs, and
// reports the box's state through goToConfiguration.
TEST_F(LoginPrompts, CreatesTheDatabaseAndHandsOverTheLogin) {
    struct Case {
        const char* what;
        bool hideBox;
        std::string extraSteps;
        const char* visible;
        const char* checked;
        bool goToConfiguration;
    };
    // When the box is hidden, the expected lines report it as neither visible nor checked, and
    // goToConfiguration comes back false.
    const std::vector<Case> cases = {
        {"box shown, left checked", false, "", "visible 211 1", "checked 211 1", true},
        {"box shown, unchecked", false, Click(IDC_GOTO_CONFIGURATION), "visible 211 1", "checked 211 1", false},
        {"box hidden", true, "", "visible 211 0", "checked 211 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected value, so a prompt that never wrote the flag
        // fails the check.
        bool goToConfiguration = !c.goToConfiguration;
        // The box is read before any typing, so visible and checked describe the dialog as it
        // opens. In the "unchecked" case the extra click comes after that read.
        std::vector<std::string> lines =
            Create(Window(kCreateTitle) + "visible 211 checked 211 " + c.extraSteps + Type(IDC_DB_USERNAME, kUser) +
                       Type(IDC_DB_PASSWORD, kPassword) + Type(IDC_DB_CONFIRM, kPassword) + Click(IDOK) + "gone",
                   true, c.hideBox, &goToConfiguration);
        EXPECT_EQ((std::vector<std::string>{WindowLine(), c.visible, c.checked, "gone"}), lines);
        EXPECT_EQ(kUser, Narrow(userName));
        EXPECT_EQ(kPassword, Narrow(password));
        EXPECT_EQ(c.goToConfiguration, goToConfiguration);
        // The database holds the new master login.
        long session = 0;
        // Logging in with the handed-over strings shows the new database holds exactly that login.
        EXPECT_EQ(S_OK, efs->SSOLogin(userName, password, &session));
        EXPECT_NE(0, session);
        EXPECT_EQ(S_OK, efs->SSOLogOut(session));
        // Each case needs a fresh store, because the creation prompt does not replace an existing
        // master login.
        RemoveStore();
    }
}

// The credential manager refuses what the dialog's rules let through (a user name with a space):
// its description follows the prompt's message, and the dialog opens again, empty.
TEST_F(LoginPrompts, ARefusedMasterLoginShowsWhyAndAsksAgain) {
    // "agent smith" passes the dialog's own rules, so the dialog closes first. The manager's
    // refusal then shows in the error box. The dialog reopens with an empty name field, read as
    // "text 201 " with nothing after it.
    std::vector<std::string> lines = Create(
        Window(kCreateTitle) + Type(IDC_DB_USERNAME, "agent smith") + Type(IDC_DB_PASSWORD, kPassword) +
            Type(IDC_DB_CONFIRM, kPassword) + Click(IDOK) + "gone " + ErrorBox() + Window(kCreateTitle) +
            "text 201 " + Type(IDC_DB_USERNAME, kUser) + Type(IDC_DB_PASSWORD, kPassword) +
            Type(IDC_DB_CONFIRM, kPassword) + Click(IDOK) + "gone",
        true);
    const std::vector<std::string> expected = {
        WindowLine(),
        "gone",
        WindowLine(),
        BoxLine("Could not create the SSO database file, try again.\\r\\nInfo: The login name cannot contain spaces"),
        "gone",
        WindowLine(),
        "text 201 ",
        "gone"};
    EXPECT_EQ(expected, lines);
    // The second, valid entry is the one handed out.
    EXPECT_EQ(kUser, Narrow(userName));
}

// A store that already has its master login is never replaced: the prompt says so until cancelled.
TEST_F(LoginPrompts, AnExistingMasterLoginIsNotReplaced) {
    CreateStore();
    std::vector<std::string> lines =
        Create(Window(kCreateTitle) + Type(IDC_DB_USERNAME, "newagent") + Type(IDC_DB_PASSWORD, "Other#456") +
                   Type(IDC_DB_CONFIRM, "Other#456") + Click(IDOK) + "gone " + ErrorBox() + Window(kCreateTitle) +
                   "key escape gone",
               false);
    // The lines are: window, gone, window (box), box message, gone, window, gone. The replacement
    // is refused after the dialog closes.
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ(BoxLine("Could not create the SSO database file, try again.\\r\\nInfo: Creation of SSO database file "
                      "failed."),
              lines[3]);
    // The original master login still opens a session, so the existing database was left as it
    // was.
    long session = 0;
    EXPECT_EQ(S_OK, efs->SSOLogin(CComBSTR(kUser), CComBSTR(kPassword), &session));
    EXPECT_NE(0, session);
}

// Each call lacks one required argument and no driver runs. The prompt returns false without a
// dialog, and leaves text null and the flag true.
TEST_F(LoginPrompts, TheCreationPromptNeedsItsArguments) {
    BSTR text = nullptr;
    bool flag = true;
    EXPECT_FALSE(PromptAndCreateSSODB(nullptr, &text, &text, &flag, true, nullptr));
    EXPECT_FALSE(PromptAndCreateSSODB(efs, nullptr, &text, &flag, true, nullptr));
    EXPECT_FALSE(PromptAndCreateSSODB(efs, &text, nullptr, &flag, true, nullptr));
    EXPECT_EQ(nullptr, text);
    EXPECT_TRUE(flag);
}

TEST_F(LoginPrompts, TheLoginDialogFillsInTheRememberedName) {
    CreateStore();
    // The remembered name comes from the UserName value. The dialog fills the name field, checks
    // the box and starts in the password field.
    user.SetString("UserName", kUser);
    std::vector<std::string> lines =
        Login(efs,
              Window(kLoginTitle) + "text 201 checked 204 focus " + Type(IDC_LOGIN_PASSWORD, kPassword) + Click(IDOK) +
                  "gone",
              true);
    EXPECT_EQ((std::vector<std::string>{WindowLine(), "text 201 agentsmith", "checked 204 1", "focus 202", "gone"}),
              lines);
    EXPECT_TRUE(LoggedIn());
    // A successful login with the box left checked keeps the stored name unchanged.
    EXPECT_EQ(kUser, user.GetText("UserName"));
}

TEST_F(LoginPrompts, TheRememberedNameIsSavedForgottenOrLeftAlone) {
    CreateStore();
    struct Case {
        const char* what;
        const char* stored;  // nullptr: none
        std::string steps;
        bool loggedIn;
        const char* after;  // nullptr: no value
    };
    const std::string login = Type(IDC_LOGIN_PASSWORD, kPassword) + Click(IDOK) + "gone";
    const std::vector<Case> cases = {
        {"checked on a first login", nullptr, Type(IDC_LOGIN_USERNAME, kUser) + Click(IDC_SAVE_USERNAME) + login, true,
         kUser},
        {"left unchecked", nullptr, Type(IDC_LOGIN_USERNAME, kUser) + login, true, nullptr},
        {"unchecked after it was filled in", kUser, Click(IDC_SAVE_USERNAME) + login, true, nullptr},
        {"cancelled after unchecking", kUser, Click(IDC_SAVE_USERNAME) + Click(IDCANCEL) + "gone", false, kUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null stored entry deletes the value, so the case starts with no remembered name.
        if (c.stored)
            user.SetString("UserName", c.stored);
        else
            RegDeleteKeyValueA(HKEY_CURRENT_USER, corvtest::kConfigKey, "UserName");
        // The driver's lines are not checked here. Only the login result and the UserName value
        // afterwards matter.
        Login(efs, Window(kLoginTitle) + c.steps, c.loggedIn);
        EXPECT_EQ(c.loggedIn, LoggedIn());
        // Checks whether the value exists separately from its text, because unchecking must delete
        // the value rather than store an empty name.
        EXPECT_EQ(c.after != nullptr, user.Has("UserName"));
        if (c.after) {
            EXPECT_EQ(c.after, user.GetText("UserName"));
        }
        // Ends any session the case opened, so the next case's prompt starts logged out.
        LogOut();
    }
}

// An empty name is reported before an empty password. After each error the dialog comes back with
// focus in the field to be filled.
TEST_F(LoginPrompts, TheLoginDialogAsksForEmptyEntries) {
    CreateStore();
    std::vector<std::string> lines =
        Login(efs,
              Window(kLoginTitle) + "focus " + Click(IDOK) + ErrorBox() + Window(kLoginTitle) + "focus " +
                  Type(IDC_LOGIN_USERNAME, kUser) + Click(IDOK) + ErrorBox() + Window(kLoginTitle) +
                  "focus key escape gone",
              false);
    const std::vector<std::string> expected = {
        WindowLine(), "focus 201", WindowLine(), BoxLine("Please enter a user name"), "gone", WindowLine(),
        "focus 201",  WindowLine(), BoxLine("Please enter a password"), "gone", WindowLine(), "focus 202", "gone"};
    EXPECT_EQ(expected, lines);
    EXPECT_FALSE(LoggedIn());
}

// A wrong password: the manager's reason on its own line, then the dialog again (with the name
// that "&Save User Name" remembered) until the right one.
TEST_F(LoginPrompts, AWrongPasswordShowsWhyAndAsksAgain) {
    // On a wrong password the dialog reopens with the typed name and the ticked box kept. Only the
    // password has to be typed again.
    CreateStore();
    std::vector<std::string> lines =
        Login(efs,
              Window(kLoginTitle) + Type(IDC_LOGIN_USERNAME, kUser) + Type(IDC_LOGIN_PASSWORD, "Wrong#123") +
                  Click(IDC_SAVE_USERNAME) + Click(IDOK) + "gone " + ErrorBox() + Window(kLoginTitle) +
                  "text 201 checked 204 focus " + Type(IDC_LOGIN_PASSWORD, kPassword) + Click(IDOK) + "gone",
              true);
    const std::vector<std::string> expected = {
        WindowLine(),
        "gone",
        WindowLine(),
        BoxLine("Could not login, try again.\\r\\nInfo: SSO login failed; the user name or password is incorrect."),
        "gone",
        WindowLine(),
        "text 201 agentsmith",
        "checked 204 1",
        "focus 202",
        "gone"};
    EXPECT_EQ(expected, lines);
    EXPECT_TRUE(LoggedIn());
}

// Without a credential manager of the caller's, the prompt creates one.
TEST_F(LoginPrompts, TheLoginPromptMakesItsOwnCredentialManager) {
    // The first prompt is cancelled and returns false. The second logs in through a manager the
    // prompt made itself, and the fixture's efs then reports the session as logged in.
    CreateStore();
    Login(nullptr, Window(kLoginTitle) + Click(IDCANCEL) + "gone", false);
    Login(nullptr,
          Window(kLoginTitle) + Type(IDC_LOGIN_USERNAME, kUser) + Type(IDC_LOGIN_PASSWORD, kPassword) + Click(IDOK) +
              "gone",
          true);
    EXPECT_TRUE(LoggedIn());
}

}  // namespace
