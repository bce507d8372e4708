// The master login rules of the database-creation dialog and the credential manager, the exact
// conversion of master logins to the ANSI code page, and the protected login text of the session.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <string>

#include "AnsiText.h"
#include "MasterLoginRules.h"
#include "ProtectedLoginText.h"

namespace {

// One input to ValidateMasterLogin and the code it must return. name becomes the gtest test name
// through the lambda at the end of the suite, so each must be a distinct identifier.
struct RuleCase {
    const char* name;
    std::string userName, password, confirmation;
    int code;
};

class ValidateMasterLoginCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ValidateMasterLoginCases, GivesTheFirstBrokenRule) {
    const RuleCase& c = GetParam();
    // Each CStringA is built from data and size, so the validator sees exactly the bytes of the
    // case.
    EXPECT_EQ(c.code, ValidateMasterLogin(CStringA(c.userName.data(), static_cast<int>(c.userName.size())),
                                          CStringA(c.password.data(), static_cast<int>(c.password.size())),
                                          CStringA(c.confirmation.data(), static_cast<int>(c.confirmation.size()))));
}

// Thirty characters, the longest name accepted: name_of_30 passes and name_of_31 is too long.
const std::string k30(30, 'x');

// The cases fix the order of the rules. A differing confirmation wins over everything. An empty
// login reports the short name, not the short password. A 31-character name with a 7-character
// password reports the password. A password needs a letter, a digit and a punctuation mark, and a
// blank does not count as punctuation.
INSTANTIATE_TEST_SUITE_P(
    Logins, ValidateMasterLoginCases,
    ::testing::Values(
        RuleCase{"ok", "ab", "abc-1234", "abc-1234", kMasterLoginOk},
        RuleCase{"name_of_1", "a", "abc-1234", "abc-1234", kMasterNameTooShort},
        // The confirmation wins over every other rule.
        RuleCase{"name_of_1_and_other_confirmation", "a", "abc-1234", "abc-1235", kMasterConfirmationDiffers},
        RuleCase{"password_of_7", "ab", "abc-123", "abc-123", kMasterPasswordTooShort},
        RuleCase{"short_password_before_long_name", k30 + "x", "abc-123", "abc-123", kMasterPasswordTooShort},
        RuleCase{"name_of_30", k30, "abc-1234", "abc-1234", kMasterLoginOk},
        RuleCase{"name_of_31", k30 + "x", "abc-1234", "abc-1234", kMasterNameTooLong},
        RuleCase{"password_of_30", "ab", "a-" + std::string(28, '1'), "a-" + std::string(28, '1'), kMasterLoginOk},
        RuleCase{"password_of_31", "ab", "a-" + std::string(29, '1'), "a-" + std::string(29, '1'),
                 kMasterPasswordTooLong},
        RuleCase{"letters_and_a_digit", "ab", "abcdefgh1", "abcdefgh1", kMasterPasswordTooSimple},
        RuleCase{"letters_digit_and_punctuation", "ab", "abcdefg1!", "abcdefg1!", kMasterLoginOk},
        RuleCase{"no_letter", "ab", "1234-5678", "1234-5678", kMasterPasswordTooSimple},
        RuleCase{"no_digit", "ab", "abcd-efgh", "abcd-efgh", kMasterPasswordTooSimple},
        RuleCase{"blank_is_no_punctuation", "ab", "abcd 1234", "abcd 1234", kMasterPasswordTooSimple},
        RuleCase{"empty", "", "", "", kMasterNameTooShort},
        RuleCase{"confirmation_longer", "ab", "abc-1234", "abc-12345", kMasterConfirmationDiffers}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// A 7-character password gets the first code even when it has a digit and punctuation, and so does
// 7 letters. That shows length is checked before simplicity; 8 plain letters get the second code.
TEST(CheckPasswordStrength, ShortThenSimple) {
    EXPECT_EQ(static_cast<HRESULT>(0x80040009), CheckPasswordStrength("ab-1234"));
    EXPECT_EQ(static_cast<HRESULT>(0x80040009), CheckPasswordStrength("abcdefg"));
    EXPECT_EQ(static_cast<HRESULT>(0x8004000B), CheckPasswordStrength("abcdefgh"));
    EXPECT_EQ(S_OK, CheckPasswordStrength("abcd-1234"));
}

// A null BSTR converts to an empty text. U+00E9 becomes the single byte 0xE9. A character outside
// the code page or an embedded zero is refused, and the text is emptied. Resetting it to "stale"
// each time checks that clearing.
TEST(ToAnsiExactly, RefusesWhatTheCodePageCannotHold) {
    CStringA text("stale");
    EXPECT_TRUE(ToAnsiExactly(nullptr, &text));
    EXPECT_TRUE(text.IsEmpty());
    CComBSTR plain(L"Caf\x00e9-1!");  // in code page 1252
    EXPECT_TRUE(ToAnsiExactly(plain, &text));
    EXPECT_EQ(std::string("Caf\xe9-1!"), std::string(text.GetString()));
    for (const std::wstring& refused : {std::wstring(L"a\x0101" L"b"), std::wstring(L"\x4e2d"),
                                        std::wstring(L"ab\0cd", 5)}) {
        // Built with an explicit length so the zero inside "ab\0cd" stays in the BSTR.
        CComBSTR wide(static_cast<int>(refused.size()), refused.data());
        text = "stale";
        EXPECT_FALSE(ToAnsiExactly(wide, &text));
        EXPECT_TRUE(text.IsEmpty());
    }
}

// The field starts filled with 0x5A, so the round trip cannot rely on a zeroed field. 63
// characters round-trip, while 64 are refused further down.
TEST(ProtectedLoginText, RoundTripsWholeTextsOnly) {
    BYTE field[kLoginFieldSize];
    memset(field, 0x5A, sizeof field);
    const std::string longest(63, 'p');
    ASSERT_TRUE(ProtectLoginText(longest.c_str(), field));
    CStringA back;
    ASSERT_TRUE(UnprotectLoginText(field, &back));
    EXPECT_EQ(longest, std::string(back.GetString()));

    ASSERT_TRUE(ProtectLoginText("", field));
    ASSERT_TRUE(UnprotectLoginText(field, &back));
    EXPECT_TRUE(back.IsEmpty());

    // Too long or with a NUL inside: refused, the field as it was.
    BYTE before[kLoginFieldSize];
    // The snapshot lets the check after the refused calls prove that a refusal leaves every byte
    // of the field as it was.
    memcpy(before, field, sizeof field);
    EXPECT_FALSE(ProtectLoginText(CStringA(std::string(64, 'p').c_str()), field));
    // The explicit length 9 keeps the zero inside the text, so the refusal comes from that zero
    // and not from the length.
    EXPECT_FALSE(ProtectLoginText(CStringA("pass\0word", 9), field));
    EXPECT_EQ(0, memcmp(before, field, sizeof field));
}

}  // namespace
