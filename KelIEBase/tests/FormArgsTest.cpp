// The form-fill arguments and the attribute comparison as tables, and the methods' answers to null
// arguments (which a script host cannot pass through IDispatch) on an object without a browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AttributeMatch.h"
#include "ComApartment.h"
#include "FormFillArgs.h"
#include "NetIEEmulator.h"

namespace {

// Writes each entry as "[name|value]" so a whole list can be compared as one string.
std::string Entries(const std::vector<FormFillEntry>& entries) {
    std::string text;
    for (const FormFillEntry& e : entries) text += "[" + std::string(e.name.GetString()) + "|" + e.value.GetString() + "]";
    return text;
}

// Only \n splits lines, so a \r stays in the value; a trailing \n adds an empty last entry, and
// empty input gives one empty entry. The first '=' splits name from value, and a line without '='
// has an empty value. In values, every white-space character (tab, \v, \f, space, \r) becomes '+',
// while names keep theirs (b\tc). The non-ASCII letter is expected as the single byte 0xFC.
TEST(FormFillArgs, LinesBecomeEntries) {
    const struct {
        const wchar_t* bargs;
        const char* entries;
    } cases[] = {
        {L"", "[|]"},
        {L"user=John Smith\nremember=Y", "[user|John+Smith][remember|Y]"},
        {L"a=1\r\nb\tc=x y\r\n", "[a|1+][b\tc|x+y+][|]"},
        {L"=x\nname\na=b=c", "[|x][name|][a|b=c]"},
        {L"\n\n", "[|][|][|]"},
        {L"v=\t\v\f end", "[v|++++end]"},
        {L"k=M\u00fcller", "[k|M\xfcller]"},
    };
    for (const auto& c : cases) {
        ATL::CComBSTR bargs(c.bargs);
        std::vector<FormFillEntry> entries;
        // ParseFormFillArgs returns true when the whole text converts.
        ASSERT_TRUE(ParseFormFillArgs(bargs, &entries));
        EXPECT_EQ(Entries(entries), c.entries);
    }
}

TEST(FormFillArgs, NullHasNoEntriesAndLongListsKeepEveryLine) {
    // Pre-filled with one entry to show that a null argument clears the list rather than leaving
    // it as it was.
    std::vector<FormFillEntry> entries(1);
    ASSERT_TRUE(ParseFormFillArgs(nullptr, &entries));
    EXPECT_TRUE(entries.empty());
    std::wstring many;
    for (int i = 0; i < 10000; ++i) many += L"f" + std::to_wstring(i) + L"=v\n";
    ATL::CComBSTR bargs(many.c_str());
    ASSERT_TRUE(ParseFormFillArgs(bargs, &entries));
    // The 10000 lines each end with \n, so there are 10001 entries, the last one empty.
    ASSERT_EQ(entries.size(), 10001u);
    EXPECT_STREQ(entries[9999].name, "f9999");
}

TEST(FormFillArgs, TextThatIsNoAnsiStringIsRefused) {
    // Two refused texts: one with a character that has no single-byte form, and one with a NUL
    // inside it (length 7).
    const std::wstring refused[] = {std::wstring(L"user=\u4e2d"), std::wstring(L"a=1\0b=2", 7)};
    for (const std::wstring& text : refused) {
        // The length-and-pointer constructor keeps the embedded NUL, which a plain C-string
        // constructor would cut off.
        ATL::CComBSTR bargs(static_cast<int>(text.size()), text.data());
        std::vector<FormFillEntry> entries(1);
        EXPECT_FALSE(ParseFormFillArgs(bargs, &entries));
        EXPECT_TRUE(entries.empty());
    }
}

// The expected value is narrow and the actual is wide. Each white-space character of the actual
// counts as one '+', so "\r\n" equals "++" but not "+". The comparison is case-sensitive, and a
// character with no narrow form never matches. IsCheckWord is case-sensitive too.
TEST(FormFillArgs, ValuesCompareWithWhiteSpaceAsPlus) {
    EXPECT_TRUE(FormValueEquals("yes+sir", L"yes sir"));
    EXPECT_TRUE(FormValueEquals("a+b", L"a\r\nb") == false);
    EXPECT_TRUE(FormValueEquals("a++b", L"a\r\nb"));
    EXPECT_FALSE(FormValueEquals("On", L"on"));
    EXPECT_FALSE(FormValueEquals("x", L"\u4e2d"));
    for (const char* word : {"T", "True", "Y", "Checked"}) EXPECT_TRUE(IsCheckWord(word)) << word;
    for (const char* word : {"t", "true", "yes", "checked", "on", ""}) EXPECT_FALSE(IsCheckWord(word)) << word;
}

// Integers match when their decimal text starts with the wanted text: 10 and 100 match "1", 1 does
// not match "10", "" matches 7, and "-" matches -5. Strings must match exactly and with the same
// case. A boolean true does not match "-1", and an empty VARIANT matches nothing, not even "".
TEST(AttributeMatch, IntegersByPrefixStringsExactly) {
    const struct {
        ATL::CComVariant value;
        const char* wanted;
        bool matches;
    } cases[] = {
        {ATL::CComVariant(10L), "1", true},   {ATL::CComVariant(100L), "1", true}, {ATL::CComVariant(2L), "1", false},
        {ATL::CComVariant(7L), "", true},     {ATL::CComVariant(-5L), "-", true},  {ATL::CComVariant(1L), "10", false},
        {ATL::CComVariant(L"go"), "go", true}, {ATL::CComVariant(L"go"), "g", false},
        {ATL::CComVariant(L"Go"), "go", false}, {ATL::CComVariant(L""), "", true},
        {ATL::CComVariant(true), "-1", false}, {ATL::CComVariant(), "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AttributeMatches(c.value, c.wanted), c.matches) << c.wanted;
}

// Builds the object directly after setting up the ATL module, and never creates a browser.
// apartment is declared first, so it is destroyed after emulator has been released.
class DetachedEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr);
        ATL::CComObject<CNetIEEmulator>* object = nullptr;
        ASSERT_EQ(ATL::CComObject<CNetIEEmulator>::CreateInstance(&object), S_OK);
        emulator = object;
    }
    corvtest::Apartment apartment;
    ATL::CComPtr<INetIEEmulator> emulator;
};

// Null BSTR arguments return S_OK with a not-found status, which is -2 for BringToFrontByTitle and
// -1 for the others; status starts at 99 so each call visibly writes it. A null status pointer
// gives E_POINTER.
TEST_F(DetachedEmulator, NullArgumentsAnswerAsNotFound) {
    ATL::CComVariant document(L"");
    long status = 99;
    EXPECT_EQ(emulator->CloseWindowByTitle(nullptr, &status), S_OK);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(emulator->BringToFrontByTitle(nullptr, &status), S_OK);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(emulator->ShowMessage(nullptr, nullptr), S_OK);  // shows nothing: the test would hang
    EXPECT_EQ(emulator->FormFill(document, nullptr, &status), S_OK);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(emulator->ClickAnchorByHREF(document, nullptr, 1, &status), S_OK);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(emulator->FormFill(document, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(emulator->ClickElementByAttribute(document, nullptr, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(emulator->CloseWindowByTitle(nullptr, nullptr), E_POINTER);
}

}  // namespace
