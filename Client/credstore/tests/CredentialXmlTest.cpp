// The export document of the credential records as it is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CredentialXml.h"
#include "TestAllocator.h"

namespace {

// The document grows in place: no buffer it gives back holds a site's clear text, also when
// escaping makes a text five times as long ("&" becomes "&amp;").
TEST(ExportDocument, NoClearTextStaysBehindInFreedMemory) {
    const std::wstring marker = L"Pwd-Marker-7Q";
    std::vector<std::wstring> passwords;
    for (size_t n : {0, 1, 10, 300, 3000}) passwords.push_back(marker + std::wstring(n, L'&'));
    const std::string markerBytes(reinterpret_cast<const char*>(marker.data()), marker.size() * sizeof(wchar_t));

    ExportDocument document;
    corvtest::FreedMemoryWatch watch(markerBytes);
    for (int round = 0; round < 4; ++round)
        for (const std::wstring& password : passwords)
            ASSERT_TRUE(document.AddEntry(L"SITE", L"user", password, L"&&&&", L"\r\r"));
    const CStringA utf8 = document.Finish();
    EXPECT_FALSE(watch.Seen());
    EXPECT_NE(-1, utf8.Find("Pwd-Marker-7Q&amp;&amp;"));
}

}  // namespace
