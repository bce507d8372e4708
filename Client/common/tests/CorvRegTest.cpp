// CCorvReg and the hive-rule accessors against Wine's registry.
#include "RzUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "RegistrySandbox.h"

namespace {

using corvtest::ConfigTest;

// Each test writes and checks values through ConfigTest's user and machine helpers, apart from the
// CCorvReg or accessor under test.
class CorvReg : public ConfigTest {};

TEST_F(CorvReg, ValueOperationsOpenTheConfigurationKeyThemselves) {
    user.SetString("Name", "  text  ");
    user.SetDWORD("Number", 42);

    CCorvReg reg;  // HKEY_CURRENT_USER
    CStringA text;
    // 0 is ERROR_SUCCESS. No Open call comes first: the value functions open the configuration key
    // themselves.
    EXPECT_EQ(reg.GetStringValue("Name", &text), 0);
    EXPECT_STREQ(text, "  text  ");  // CCorvReg does not trim; the hive rule does
    unsigned long number = 0;
    EXPECT_EQ(reg.GetDWORDValue("Number", &number), 0);
    EXPECT_EQ(number, 42u);

    // A missing value fails and leaves the result as it was.
    text = "kept";
    // Sentinels that a failed read must leave untouched.
    number = 7;
    EXPECT_EQ(reg.GetStringValue("Missing", &text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.GetDWORDValue("Missing", &number), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(number, 7u);
}

// A REG_SZ of 3 bytes and one of 300 are both refused as numbers. A REG_DWORD and a 200-byte
// REG_BINARY are refused as strings. Every refusal keeps the caller's value.
TEST_F(CorvReg, WrongTypesGiveInvalidData) {
    user.SetString("Short", "abc");
    user.SetString("Long", std::string(300, 'x'));
    user.SetDWORD("Number", 1);
    const BYTE binary[200] = {1, 2, 3};
    user.SetRaw("Binary", REG_BINARY, binary, sizeof binary);

    CCorvReg reg;
    unsigned long number = 5;
    EXPECT_EQ(reg.GetDWORDValue("Short", &number), ERROR_INVALID_DATA);
    EXPECT_EQ(reg.GetDWORDValue("Long", &number), ERROR_INVALID_DATA);
    EXPECT_EQ(number, 5u);
    CStringA text = "kept";
    EXPECT_EQ(reg.GetStringValue("Number", &text), ERROR_INVALID_DATA);
    EXPECT_EQ(reg.GetStringValue("Binary", &text), ERROR_INVALID_DATA);
    EXPECT_STREQ(text, "kept");
}

TEST_F(CorvReg, StringLengthsAroundTheFirstReadsBuffer) {
    // Data lengths include the NUL: up to 127 bytes fit the first read, longer ones need the second.
    for (int bytes : {1, 126, 127, 128, 129, 300, 70000}) {
        SCOPED_TRACE(bytes);
        // bytes counts the NUL, so the text has bytes-1 characters: 128 gives 127 letters plus a
        // NUL, one byte past the first read.
        std::string text(bytes - 1, 'a');
        // Letters cycle a to z, so a short, shifted or doubled read shows as a mismatch.
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        // Odd sizes are stored as REG_SZ and even ones as REG_EXPAND_SZ; both must come back as
        // the same text.
        user.SetString("Text", text, bytes % 2 ? REG_SZ : REG_EXPAND_SZ);
        CCorvReg reg;
        CStringA read;
        EXPECT_EQ(reg.GetStringValue("Text", &read), 0);
        EXPECT_EQ(std::string(read), text);
    }
}

TEST_F(CorvReg, StringsWithoutTheirNul) {
    // Short unterminated data still reads (the first buffer is zeroed); long data without a NUL
    // inside is refused rather than read past its end.
    struct Case {
        int bytes;
        long rc;
    } cases[] = {{10, 0}, {127, 0}, {128, ERROR_INVALID_DATA}, {300, ERROR_INVALID_DATA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // RegSetValueExA stores one byte more when the byte after the data is a NUL, as a
        // std::string's would be: the buffer holds one more 'z'.
        std::string stored(c.bytes + 1, 'z');
        user.SetRaw("Raw", REG_SZ, stored.data(), c.bytes);
        // Confirms the stored data is exactly bytes long, with no NUL added after it.
        ASSERT_EQ(user.Get("Raw").second.size(), size_t(c.bytes));
        std::string text(c.bytes, 'z');
        CCorvReg reg;
        CStringA read = "kept";
        EXPECT_EQ(reg.GetStringValue("Raw", &read), c.rc);
        // A failed read keeps "kept"; a successful one gives all the stored 'z's and nothing past
        // them.
        EXPECT_EQ(std::string(read), c.rc == 0 ? text : "kept");
    }
}

TEST_F(CorvReg, OpenExistingKeepsAnOpenKeyForTheSamePath) {
    user.Create();
    CCorvReg reg(HKEY_CURRENT_USER);
    EXPECT_EQ(reg.OpenExisting(corvtest::kConfigKey, KEY_READ), 0);
    // Same path: the read-only key stays, so a write through it is refused.
    EXPECT_EQ(reg.OpenForWrite(corvtest::kConfigKey), 0);
    // OpenForWrite succeeded but kept the KEY_READ handle from OpenExisting, so the write gets
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(reg.SetDWORDValue("Number", 1), ERROR_ACCESS_DENIED);
    // Another path closes the old key first; an unknown one fails.
    EXPECT_EQ(reg.OpenExisting("Software\\DOV Services\\Corvanelink\\Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    // Back on the configuration key with write access.
    EXPECT_EQ(reg.OpenForWrite(corvtest::kConfigKey), 0);
    EXPECT_EQ(reg.SetDWORDValue("Number", 2), 0);
    EXPECT_EQ(user.GetDWORD("Number"), 2u);
    EXPECT_EQ(reg.Close(), 0);
    // A second Close with nothing open still returns 0.
    EXPECT_EQ(reg.Close(), 0);  // nothing open
}

TEST_F(CorvReg, SetRootMovesToTheOtherHive) {
    // The same name in both hives shows which hive each read used.
    machine.SetString("Where", "machine");
    user.SetString("Where", "user");
    CCorvReg reg;
    CStringA text;
    EXPECT_EQ(reg.GetStringValue("Where", &text), 0);
    EXPECT_STREQ(text, "user");
    // Later value calls use the new root; the default root was the user hive.
    reg.SetRoot(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.GetStringValue("Where", &text), 0);
    EXPECT_STREQ(text, "machine");
}

TEST_F(CorvReg, WritesCreateTheKey) {
    ASSERT_FALSE(user.Exists());
    {
        // The inner scope destroys reg before the checks, so its key is closed by then.
        CCorvReg reg;
        EXPECT_EQ(reg.SetStringValue("Text", "hello"), 0);
        EXPECT_EQ(reg.SetStringValue("Expand", "%TEMP%", REG_EXPAND_SZ), 0);
        EXPECT_EQ(reg.SetStringValue("Null", nullptr), ERROR_INVALID_DATA);
    }
    // Stored data includes the terminating NUL: "hello" is 6 bytes and "%TEMP%" is 7, kept
    // unexpanded as REG_EXPAND_SZ.
    EXPECT_EQ(user.Get("Text"), std::make_pair(DWORD(REG_SZ), std::string("hello", 6)));
    EXPECT_EQ(user.Get("Expand"), std::make_pair(DWORD(REG_EXPAND_SZ), std::string("%TEMP%", 7)));
    EXPECT_FALSE(user.Has("Null"));
}

TEST_F(CorvReg, DeleteValueOnAMissingKeyCreatesIt) {
    ASSERT_FALSE(user.Exists());
    CCorvReg reg;
    // Deleting opens the key for writing, which creates it even though the value is not found.
    EXPECT_EQ(reg.DeleteValue("Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(user.Exists());
    user.SetDWORD("Gone", 1);
    EXPECT_EQ(reg.DeleteValue("Gone"), 0);
    EXPECT_FALSE(user.Has("Gone"));
}

TEST_F(CorvReg, ReadingAMissingKeyFails) {
    CCorvReg reg;
    CStringA text = "kept";
    unsigned long number = 3;
    EXPECT_EQ(reg.GetStringValue("Any", &text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.GetDWORDValue("Any", &number), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(text, "kept");
    EXPECT_FALSE(user.Exists());  // reads never create the key
}

TEST_F(CorvReg, ValueNameWithBackslashesIsAValueNotAPath) {
    // The backslashes are part of one value name on the configuration key, not a subkey path.
    machine.SetString("Software\\ZEP\\PDFDirectory", "C:\\Captures");
    CCorvReg reg(HKEY_LOCAL_MACHINE);
    CStringA folder;
    EXPECT_EQ(reg.GetStringValue("Software\\ZEP\\PDFDirectory", &folder), 0);
    EXPECT_STREQ(folder, "C:\\Captures");
}

// The hive rule: which hive's value a read returns.
class HiveRule : public ConfigTest {};

// Under CORVREG_USER_THEN_MACHINE, a user value that exists wins even when empty or blank, and
// blanks trim to "". Only a missing user value falls through to the machine, whose " m " is
// trimmed too. Unlike CCorvReg, a failed read leaves the result "" rather than "previous".
// CORVREG_USER_ONLY tells a missing value (ERROR_FILE_NOT_FOUND) from a missing key
// (ERROR_PATH_NOT_FOUND).
TEST_F(HiveRule, StringReadsByRule) {
    struct Case {
        const char* name;
        const char* userValue;     // nullptr: value missing
        const char* machineValue;  // nullptr: value missing
        bool userKey;              // whether the user hive has the key at all
        CORVREGOPTION rule;
        long rc;
        const char* result;
    } cases[] = {
        {"user wins", "u", "m", true, CORVREG_USER_THEN_MACHINE, 0, "u"},
        {"empty user hides machine", "", "m", true, CORVREG_USER_THEN_MACHINE, 0, ""},
        {"blank user hides machine", " \t\r\n ", "m", true, CORVREG_USER_THEN_MACHINE, 0, ""},
        {"missing user value", nullptr, "m", true, CORVREG_USER_THEN_MACHINE, 0, "m"},
        {"missing user key", nullptr, " m ", false, CORVREG_USER_THEN_MACHINE, 0, "m"},
        {"machine only", "u", "m", true, CORVREG_MACHINE_ONLY, 0, "m"},
        {"user only", nullptr, "m", true, CORVREG_USER_ONLY, ERROR_FILE_NOT_FOUND, ""},
        {"user only, no key", nullptr, "m", false, CORVREG_USER_ONLY, ERROR_PATH_NOT_FOUND, ""},
        {"other rule acts as 0", nullptr, "m", true, static_cast<CORVREGOPTION>(7), 0, "m"},
        {"nowhere", nullptr, nullptr, true, CORVREG_USER_THEN_MACHINE, ERROR_FILE_NOT_FOUND, ""},
        {"no key anywhere", nullptr, nullptr, false, CORVREG_USER_THEN_MACHINE, ERROR_PATH_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are removed so each case starts empty; the user key is created only when the
        // case asks for it.
        m_savedUser.Remove();
        m_savedMachine.Remove();
        if (c.userKey) user.Create();
        if (c.userValue) user.SetString("Value", c.userValue);
        if (c.machineValue) machine.SetString("Value", c.machineValue);
        CStringA result = "previous";
        EXPECT_EQ(GetCorvRegStringValue("Value", &result, c.rule), c.rc);
        EXPECT_STREQ(result, c.result);
    }
}

TEST_F(HiveRule, NumberReadsByRule) {
    struct Case {
        const char* name;
        // A REG_SZ user value does not count as a number, so it falls through to the machine's 9
        // just as a missing value does.
        int userKind;  // 0 missing, 1 REG_DWORD 5, 2 REG_SZ
        bool machineValue;  // REG_DWORD 9
        CORVREGOPTION rule;
        unsigned long result;
    } cases[] = {
        {"user wins", 1, true, CORVREG_USER_THEN_MACHINE, 5},
        {"REG_SZ falls through to machine", 2, true, CORVREG_USER_THEN_MACHINE, 9},
        {"missing falls through", 0, true, CORVREG_USER_THEN_MACHINE, 9},
        {"machine only", 1, true, CORVREG_MACHINE_ONLY, 9},
        {"user only", 0, true, CORVREG_USER_ONLY, 0},
        {"REG_SZ and nothing else", 2, false, CORVREG_USER_THEN_MACHINE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_savedUser.Remove();
        m_savedMachine.Remove();
        if (c.userKind == 1) user.SetDWORD("Value", 5);
        if (c.userKind == 2) user.SetString("Value", "5");
        if (c.machineValue) machine.SetDWORD("Value", 9);
        // The return value is the number itself; a value found nowhere, or a user-only miss, gives
        // 0 with no separate error.
        EXPECT_EQ(GetCorvRegDWORDValue("Value", c.rule), c.result);
    }
    // A null name also gives 0.
    EXPECT_EQ(GetCorvRegDWORDValue(nullptr, CORVREG_USER_THEN_MACHINE), 0u);
}

TEST_F(HiveRule, DWORDWritesGoToTheChosenHive) {
    // false writes to the user hive and leaves the machine hive alone; true writes to the machine
    // hive and leaves the user's 11 in place.
    SetCorvRegDWORDValue("Number", 11, false);
    EXPECT_EQ(user.GetDWORD("Number"), 11u);
    EXPECT_FALSE(machine.Has("Number"));
    SetCorvRegDWORDValue("Number", 12, true);  // Wine: the machine hive is writable
    EXPECT_EQ(machine.GetDWORD("Number"), 12u);
    EXPECT_EQ(user.GetDWORD("Number"), 11u);
}

TEST(WriteHive, MachineOnlyWhenAskedAndWritable) {
    // The machine hive is chosen only when both are true; each other combination gives the user
    // hive.
    EXPECT_EQ(CorvWriteHive(true, true), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(CorvWriteHive(true, false), HKEY_CURRENT_USER);
    EXPECT_EQ(CorvWriteHive(false, true), HKEY_CURRENT_USER);
    EXPECT_EQ(CorvWriteHive(false, false), HKEY_CURRENT_USER);
}

}  // namespace
