// The registrar over registry scripts, against the prefix's registry under scratch keys.
#include <CRegObject.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "RegistryProbe.h"

using namespace ATL;

namespace {

// Each test, and each table case, deletes this whole tree first so that earlier runs leave nothing
// behind.
const wchar_t kScratch[] = L"Software\\CorvAtlRegistrarTest";

// A fact about the registry below a base key:
//   "K path"             the key exists          "!K path"       it does not
//   "V path|name=T:data" the value, T one of s (text), d (decimal), b (hex bytes); an empty
//                        name is the default value
//   "!V path|name"       the value does not exist
struct Fact {
    // Set when the fact text starts with '!'.
    bool negated;
    // True for K facts, false for V facts.
    bool isKey;
    // The path is relative to the base key; name and expected are set only for value facts, with
    // expected holding the whole "T:data" text.
    std::wstring path, name, expected;
};

// There is no check of form: after the optional '!', the text must hold the letter and one space,
// because two characters are skipped. For example, "!V Kept|Mine" gives negated, path "Kept", name
// "Mine" and an empty expected.
Fact ParseFact(const std::wstring& text) {
    Fact f;
    size_t i = 0;
    f.negated = text[0] == L'!';
    if (f.negated) ++i;
    f.isKey = text[i] == L'K';
    std::wstring rest = text.substr(i + 2);
    if (f.isKey) {
        f.path = rest;
        return f;
    }
    // The path ends at the first '|', so a path may hold backslashes but no '|'.
    size_t bar = rest.find(L'|');
    f.path = rest.substr(0, bar);
    std::wstring nameAndValue = rest.substr(bar + 1);
    size_t eq = nameAndValue.find(L'=');
    f.name = nameAndValue.substr(0, eq);
    // Without '=', as in negated value facts, expected stays empty.
    if (eq != std::wstring::npos) f.expected = nameAndValue.substr(eq + 1);
    return f;
}

// The value as "T:data", or "<missing>".
std::wstring ReadValue(HKEY hRoot, const std::wstring& path, const std::wstring& name) {
    // A value larger than 512 bytes fails to read and so reports "<missing>", the same as an
    // absent value.
    BYTE buf[512];
    DWORD cb = sizeof buf, type = 0;
    // RRF_RT_ANY accepts every value type, and RRF_NOEXPAND keeps expandable strings as stored.
    if (RegGetValueW(hRoot, path.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, buf, &cb) != ERROR_SUCCESS)
        return L"<missing>";
    wchar_t text[1100];
    switch (type) {
    case REG_SZ:
        // RegGetValueW terminates string data, so the buffer can be read as a C string.
        return L"s:" + std::wstring(reinterpret_cast<const wchar_t*>(buf));
    case REG_DWORD:
        // Printed as unsigned decimal, so 0xFFFFFFFF reads as "d:4294967295".
        swprintf(text, 1100, L"d:%lu", *reinterpret_cast<const DWORD*>(buf));
        return text;
    case REG_BINARY: {
        std::wstring s = L"b:";
        // Each byte becomes two lowercase hex digits, so the bytes 01 02 AB FF read as
        // "b:0102abff".
        for (DWORD k = 0; k < cb; ++k) {
            swprintf(text, 1100, L"%02x", buf[k]);
            s += text;
        }
        return s;
    }
    default:
        // Any other type is shown by its number, so a type mismatch shows up in the failure
        // message.
        return L"<type " + std::to_wstring(type) + L">";
    }
}

// An empty fact path means the base key itself, so "K " checks the base key. Each fact is one
// expectation whose message names the stage and the fact; the text is narrowed character by
// character, which suits these ASCII facts.
void CheckFacts(HKEY hRoot, const std::wstring& base, const std::vector<std::wstring>& facts, const char* stage) {
    for (const auto& text : facts) {
        Fact f = ParseFact(text);
        std::wstring path = f.path.empty() ? base : base + L"\\" + f.path;
        if (f.isKey) {
            EXPECT_EQ(!f.negated, KeyExists(hRoot, path)) << stage << ": " << std::string(text.begin(), text.end());
        } else if (f.negated) {
            // A negated value fact passes only when the read fails.
            EXPECT_EQ(L"<missing>", ReadValue(hRoot, path, f.name)) << stage << ": " << std::string(text.begin(), text.end());
        } else {
            // The comparison covers the type letter as well as the data.
            EXPECT_EQ(f.expected, ReadValue(hRoot, path, f.name)) << stage << ": " << std::string(text.begin(), text.end());
        }
    }
}

// Creates keys ("K path") and text values ("V path|name=s:text") below base.
void Arrange(HKEY hRoot, const std::wstring& base, const std::vector<std::wstring>& facts) {
    // RegCreateKeyExW also creates any missing keys on the path. A value fact writes REG_SZ
    // whatever its type letter says.
    for (const auto& text : facts) {
        Fact f = ParseFact(text);
        std::wstring path = f.path.empty() ? base : base + L"\\" + f.path;
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(hRoot, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr));
        if (!f.isKey) {
            // This drops the two-character "s:" prefix.
            std::wstring data = f.expected.substr(2);
            // The size is in bytes and includes the terminating NUL.
            RegSetValueExW(h, f.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        }
        RegCloseKey(h);
    }
}

void DeleteScratch() { RegDeleteTreeW(HKEY_CURRENT_USER, kScratch); }

// A script body, placed inside HKCU\Software\CorvAtlRegistrarTest.
std::wstring InScratch(const std::wstring& body) {
    // Software and the scratch key are marked NoRemove, so unregistering never deletes them and
    // the body sits inside the scratch key's braces.
    return L"HKCU\r\n{\r\n\tNoRemove Software\r\n\t{\r\n\t\tNoRemove CorvAtlRegistrarTest\r\n\t\t{\r\n" + body +
           L"\r\n\t\t}\r\n\t}\r\n}\r\n";
}

// One script run through the stages in field order: arrange, register, check, arrange, unregister,
// check.
struct ScriptCase {
    const char* name;
    std::wstring body;
    std::vector<std::wstring> before;          // arranged before registering
    std::vector<std::wstring> registered;      // facts after registering
    std::vector<std::wstring> betweenArrange;  // arranged after registering
    std::vector<std::wstring> unregistered;    // facts after unregistering
};

class CRegObjectScripts : public ::testing::Test {
protected:
    void SetUp() override { DeleteScratch(); }
    void TearDown() override { DeleteScratch(); }
};

TEST_F(CRegObjectScripts, RegisterAndUnregisterTable) {
    // In the first case, doubled quotes and doubled percent signs each give one character. After
    // unregistering, "!K Values" with "K " shows the key tree removed while the scratch key stays.
    // Keys arranged after registering show what unregistering keeps: a plain key that still holds
    // foreign content survives, while ForceRemove removes the key whole.
    const ScriptCase cases[] = {
        {"values of each type, names and quoting",
         L"Values = s 'default text'\r\n{\r\n"
         L"  val Text = s 'it''s 100%% done'\r\n"
         L"  val Dec = d '42'\r\n"
         L"  val Hex = d '0xFFFFFFFF'\r\n"
         L"  val Bare = d 7\r\n"
         L"  val Bin = b '0102AbFF'\r\n"
         L"  val Empty = s ''\r\n"
         L"  'Name With Spaces' = s 'x'\r\n"
         L"  {12345678-0000-0000-0000-00000000ABCD} = s 'guid'\r\n"
         L"  Nested { Deeper { val Z = s 'z' } }\r\n}",
         {},
         {L"V Values|=s:default text", L"V Values|Text=s:it's 100% done", L"V Values|Dec=d:42",
          L"V Values|Hex=d:4294967295", L"V Values|Bare=d:7", L"V Values|Bin=b:0102abff", L"V Values|Empty=s:",
          L"V Values\\Name With Spaces|=s:x", L"V Values\\{12345678-0000-0000-0000-00000000ABCD}|=s:guid",
          L"V Values\\Nested\\Deeper|Z=s:z"},
         {},
         {L"!K Values", L"K "}},
        {"replacements, any case, and %%",
         L"Repl = s '%MODULE%'\r\n{\r\n  val Custom = s '%custom%'\r\n  val Mixed = s 'a%CUSTOM%b%%'\r\n}",
         {},
         {L"V Repl|=s:C:\\Program Files\\It's.dll", L"V Repl|Custom=s:value", L"V Repl|Mixed=s:avalueb%"},
         {},
         {L"!K Repl"}},
        {"ForceRemove replaces the key and removes it whole",
         L"ForceRemove Forced = s 'new'\r\n{\r\n  val New = s 'y'\r\n  Sub\r\n}",
         {L"K Forced\\Foreign", L"V Forced|Old=s:x"},
         {L"!K Forced\\Foreign", L"!V Forced|Old", L"V Forced|=s:new", L"V Forced|New=s:y", L"K Forced\\Sub"},
         {L"K Forced\\AddedLater"},
         {L"!K Forced"}},
        {"a plain key loses what the script wrote and stays while it holds more",
         L"Plain\r\n{\r\n  val Mine = s 'm'\r\n  Sub = s 's'\r\n}",
         {L"K Plain\\Foreign"},
         {L"V Plain|Mine=s:m", L"V Plain\\Sub|=s:s", L"K Plain\\Foreign"},
         {L"V Plain|Theirs=s:t"},
         {L"!V Plain|Mine", L"!K Plain\\Sub", L"K Plain\\Foreign", L"V Plain|Theirs=s:t"}},
        {"NoRemove keeps the key and its default value",
         L"NoRemove Kept = s 'd'\r\n{\r\n  val Mine = s 'm'\r\n  Child = s 'c'\r\n}",
         {L"V Kept|Foreign=s:f"},
         {L"V Kept|=s:d", L"V Kept|Mine=s:m", L"V Kept\\Child|=s:c"},
         {},
         {L"K Kept", L"V Kept|=s:d", L"!V Kept|Mine", L"V Kept|Foreign=s:f", L"!K Kept\\Child"}},
        {"Delete removes a key tree on registration only",
         L"Delete Doomed\r\nDelete NeverThere",
         {L"K Doomed\\Deep\\Deeper", L"V Doomed|X=s:x"},
         {L"!K Doomed", L"!K NeverThere"},
         {L"K Doomed"},
         {L"K Doomed"}},
    };

    // Each case starts from an empty scratch tree, and so does its own arrangement.
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteScratch();
        Arrange(HKEY_CURRENT_USER, kScratch, c.before);
        CRegObject ro;
        // The expected value has one quote where this has two, so the replacement text is read as
        // quoted script text; names match in any case, as %custom% and %CUSTOM% both take "value".
        ASSERT_EQ(S_OK, ro.AddReplacement(L"MODULE", L"C:\\Program Files\\It''s.dll"));
        ASSERT_EQ(S_OK, ro.AddReplacement(L"Custom", L"value"));
        std::wstring script = InScratch(c.body);
        ASSERT_EQ(S_OK, ro.StringRegister(script.c_str()));
        CheckFacts(HKEY_CURRENT_USER, kScratch, c.registered, "registered");
        Arrange(HKEY_CURRENT_USER, kScratch, c.betweenArrange);
        // The same script text drives unregistration, so each modifier decides what is removed.
        ASSERT_EQ(S_OK, ro.StringUnregister(script.c_str()));
        CheckFacts(HKEY_CURRENT_USER, kScratch, c.unregistered, "unregistered");
    }
}

// Every case must fail with DISP_E_EXCEPTION and write no Broken key, even "error after valid
// keys", where a valid Broken comes before the error.
TEST_F(CRegObjectScripts, FaultyScriptsWriteNothing) {
    const struct {
        const char* name;
        std::wstring script;
    } cases[] = {
        {"unterminated text", InScratch(L"Broken { val X = s 'unterminated }")},
        {"unknown value type", InScratch(L"Broken = x 'y'")},
        {"bad number", InScratch(L"Broken { val X = d '12z' }")},
        {"number over 32 bits", InScratch(L"Broken { val X = d '4294967296' }")},
        {"odd hex digits", InScratch(L"Broken { val X = b '123' }")},
        {"bad hex digit", InScratch(L"Broken { val X = b '0g' }")},
        {"unknown replacement", InScratch(L"Broken = s '%Unknown%'")},
        {"lone percent sign", InScratch(L"Broken = s '50% off'")},
        {"missing closing brace", L"HKCU { NoRemove Software { NoRemove CorvAtlRegistrarTest { Broken { } } }"},
        {"stray closing brace", InScratch(L"Broken = s 'ok'") + L"}"},
        {"error after valid keys", InScratch(L"Broken = s 'ok'\r\nAlso = ")},
        {"value at a root", L"HKCU { val X = s 'y' }"},
        {"unknown root", L"HKXX { Broken }"},
        {"modifier without a name", InScratch(L"Broken { ForceRemove }")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRegObject ro;
        EXPECT_EQ(DISP_E_EXCEPTION, ro.StringRegister(c.script.c_str()));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(kScratch) + L"\\Broken"));
        // Unregistering the same faulty script fails in the same way.
        EXPECT_EQ(DISP_E_EXCEPTION, ro.StringUnregister(c.script.c_str()));
    }
}

// Per-user registration puts HKCR into HKCU\Software\Classes; the shared first-level keys there
// (CLSID, AppID, ...) are never removed, whatever the script says.
TEST_F(CRegObjectScripts, PerUserClassesAndSharedRootKeys) {
    // With per-user registration, HKCR in a script maps to this key below HKCU.
    const std::wstring classes = L"Software\\Classes";
    const std::wstring foreign = L"CLSID\\{A0A0A0A0-0000-0000-0000-0000000000F1}";
    const std::wstring ours = L"CLSID\\{A0A0A0A0-0000-0000-0000-0000000000F2}";
    const std::wstring ourAppId = L"AppID\\{A0A0A0A0-0000-0000-0000-0000000000F3}";
    // This foreign CLSID entry must survive the script's ForceRemove CLSID.
    Arrange(HKEY_CURRENT_USER, classes, {L"K " + foreign});
    // Recorded so that cleanup removes AppID only if this test created it.
    const bool appIdExisted = KeyExists(HKEY_CURRENT_USER, classes + L"\\AppID");
    const std::wstring script =
        L"HKCR\r\n{\r\n"
        L"  ForceRemove CLSID { ForceRemove {A0A0A0A0-0000-0000-0000-0000000000F2} = s 'ours' }\r\n"
        L"  AppID { {A0A0A0A0-0000-0000-0000-0000000000F3} = s 'app' }\r\n"
        L"  Delete Interface\r\n"
        L"}\r\n";

    ASSERT_EQ(S_OK, AtlSetPerUserRegistration(true));
    CRegObject ro;
    // The results are only stored here and checked after per-user registration is turned off, so a
    // failure cannot leave it switched on for later tests.
    HRESULT hrRegister = ro.StringRegister(script.c_str());
    // The foreign CLSID is still there after registering: ForceRemove on the shared CLSID key did
    // not clear it.
    CheckFacts(HKEY_CURRENT_USER, classes, {L"K " + foreign, L"V " + ours + L"|=s:ours", L"V " + ourAppId + L"|=s:app"},
               "registered");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ours));  // not in the machine's classes
    HRESULT hrUnregister = ro.StringUnregister(script.c_str());
    AtlSetPerUserRegistration(false);
    EXPECT_EQ(S_OK, hrRegister);
    EXPECT_EQ(S_OK, hrUnregister);
    // Our own entries are gone, while CLSID and AppID remain despite ForceRemove and plain keys.
    CheckFacts(HKEY_CURRENT_USER, classes, {L"K " + foreign, L"!K " + ours, L"!K " + ourAppId, L"K CLSID", L"K AppID"},
               "unregistered");

    // Removes the foreign key this test arranged.
    RegDeleteKeyW(HKEY_CURRENT_USER, (classes + L"\\" + foreign).c_str());
    if (!appIdExisted) RegDeleteKeyW(HKEY_CURRENT_USER, (classes + L"\\AppID").c_str());
}

}  // namespace
