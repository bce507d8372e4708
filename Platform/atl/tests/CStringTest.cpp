/*
 * Exercises ATL's CStringA as separate gtest cases: assigning and appending from its own text, raw
 * buffer access, out-of-memory behaviour, editing and searching, tokenizing, printf-style
 * formatting, and conversion to and from UTF-16. Each test builds its own strings, so the tests
 * share no state and can run in any order.
 */
#include <atlstr.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(CStringA, AppendsAndAssignsFromItsOwnText) {
    CStringA s("abcdef");
    // The source points into s's own buffer. "abcdef" + 2 is "cdef", and taking 3 characters gives
    // "cde", so the copy must survive its source being overwritten.
    s.SetString(s.GetString() + 2, 3);  // a slice of its own buffer
    EXPECT_STREQ(s, "cde");
    // Appending s to itself doubles "cde" to "cdecde". The next append takes the tail from index
    // 4, "de", which gives "cdecdede".
    s.Append(s);
    EXPECT_STREQ(s, "cdecde");
    s.Append(s.GetString() + 4);
    EXPECT_STREQ(s, "cdecdede");
    s = s.GetString();
    EXPECT_STREQ(s, "cdecdede");
    EXPECT_EQ(s.GetLength(), 8);
}

TEST(CStringA, BuffersKeepLengthAndTerminator) {
    CStringA s;
    char* p = s.GetBuffer(10);
    strcpy(p, "hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    // GetBufferSetLength(3) cuts "hello" to "hel" and writes the terminator at index 3 itself.
    p = s.GetBufferSetLength(3);
    EXPECT_EQ(p[3], '\0');
    EXPECT_STREQ(s, "hel");
    CStringA empty;
    empty.GetBuffer()[0] = '\0';  // writing into an empty string's buffer is safe
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());
    // The string is built from a pointer and a count, so the zero at index 1 is kept and GetLength
    // reports 3, not 1.
    CStringA zeros("a\0b", 3);  // counted text keeps embedded zeros
    EXPECT_EQ(zeros.GetLength(), 3);
}

// As ATL's: a buffer that cannot be had throws ATL's exception of E_OUTOFMEMORY, and the string
// keeps its text.
TEST(CStringA, ABufferThatCannotBeHadThrowsOutOfMemory) {
    CStringA s("kept");
    // Both lengths sit at the top of int's range, and each one must throw. If a request returns
    // instead, ADD_FAILURE names its length.
    for (int length : {INT_MAX, INT_MAX - 1}) {
        try {
            s.GetBuffer(length);
            ADD_FAILURE() << length;
        } catch (const ATL::CAtlException& e) {
            EXPECT_EQ(E_OUTOFMEMORY, static_cast<HRESULT>(e));
        }
    }
    EXPECT_STREQ(s, "kept");
}

TEST(CStringA, EditingOperations) {
    const struct {
        std::string result, expected;
    } cases[] = {
        {CStringA("  x y \t").Trim().GetString(), "x y"},
        {CStringA("--x--").Trim('-').GetString(), "x"},
        {CStringA("ab.c;;").TrimRight(".;").GetString(), "ab.c"},
        {CStringA("abc").Left(5).GetString(), "abc"},
        {CStringA("abc").Right(2).GetString(), "bc"},
        {CStringA("abcdef").Mid(2, 2).GetString(), "cd"},
        {CStringA("abcdef").Mid(9).GetString(), ""},
        {CStringA("abc").SpanIncluding("ab").GetString(), "ab"},
        {CStringA("abc").SpanExcluding("c").GetString(), "ab"},
        {CStringA("MiXeD").MakeLower().GetString(), "mixed"},
        {CStringA("MiXeD").MakeUpper().GetString(), "MIXED"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected);

    CStringA s("a-b-c");
    // Replace returns how many places changed: the two "-" become "--", then all four dashes
    // become '+'. Remove then reports the four characters it took out.
    EXPECT_EQ(s.Replace("-", "--"), 2);
    EXPECT_STREQ(s, "a--b--c");
    EXPECT_EQ(s.Replace('-', '+'), 4);
    EXPECT_EQ(s.Remove('+'), 4);
    EXPECT_STREQ(s, "abc");
    // Insert returns the new length. An index past the end, such as 99, appends, so "aXYbc" plus
    // '!' is 6 long.
    EXPECT_EQ(s.Insert(1, "XY"), 5);
    EXPECT_EQ(s.Insert(99, '!'), 6);
    EXPECT_STREQ(s, "aXYbc!");
    EXPECT_EQ(s.Delete(1, 2), 4);
    EXPECT_EQ(s.Delete(3, 99), 3);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(s.Find('c'), 2);
    EXPECT_EQ(s.Find("bc"), 1);
    EXPECT_EQ(s.Find('a', 1), -1);
    EXPECT_EQ(s.ReverseFind('a'), 0);
    EXPECT_EQ(s.FindOneOf("xc"), 2);
    EXPECT_EQ(s.CompareNoCase("ABC"), 0);
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE(s != CStringA("abd"));
}

TEST(CStringA, TokenizeWalksEveryToken) {
    CStringA s(" one, two,,three ");
    int pos = 0;
    std::string seen;
    // Tokenize moves pos past each token and sets it to -1 when none remains, and the token
    // returned at that point is discarded. A run of delimiters such as ",," yields no empty token.
    for (CStringA token = s.Tokenize(", ", pos); pos != -1; token = s.Tokenize(", ", pos)) seen += "[" + std::string(token) + "]";
    EXPECT_EQ(seen, "[one][two][three]");
}

TEST(CStringA, FormatsThroughMsvcrt) {
    CStringA s;
    s.Format("%d %s %ls %05u", -3, "narrow", L"wide", 42u);
    EXPECT_STREQ(s, "-3 narrow wide 00042");
    s.AppendFormat("/%c", 'z');
    EXPECT_STREQ(s, "-3 narrow wide 00042/z");
    std::string big(5000, 'q');
    s.Format("%s", big.c_str());
    EXPECT_EQ(s.GetLength(), 5000);
}

TEST(CStringA, ConvertsToAndFromUtf16) {
    CStringA s(L"Wide \u00e9");
    EXPECT_STREQ(s, "Wide \xe9");  // the prefix's ANSI code page is 1252
    BSTR b = s.AllocSysString();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, L"Wide \u00e9");
    SysFreeString(b);
}

}  // namespace
