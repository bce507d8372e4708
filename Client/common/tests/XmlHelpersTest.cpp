// DOM documents from MSXML: loading, refusing document type declarations, reading nodes.
#include "XmlHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "TestFolder.h"

namespace {

// Evaluated during static initialisation, so the call runs once, before any test starts.
const bool g_log = corvtest::LogBesideProgram();

// The edge cases the tests rely on are all in this one text: an empty attribute, an empty element,
// the non-ASCII letter U+00E9, a CDATA section following plain text inside one element, and a
// comment child.
const wchar_t kConfig[] =
    L"<?xml version=\"1.0\"?>\r\n"
    L"<ClientConfig>\r\n"
    L"  <MinimumVersion>2.1.0.0</MinimumVersion>\r\n"
    L"  <AutoUpdate>\r\n"
    L"    <Version>4.0.1.7</Version>\r\n"
    L"    <Enable DOVLumen=\"1\" Standard=\"0\">1</Enable>\r\n"
    L"    <UpdateProgram ServerName=\"CorvSetup_407.exe\" LocalName=\"CorvSetup.exe\" Empty=\"\"/>\r\n"
    L"    <Notes></Notes>\r\n"
    L"  </AutoUpdate>\r\n"
    L"  <BookRoll><ServerName>books.example.com</ServerName></BookRoll>\r\n"
    L"  <Entry Kind=\"site\"><Name>Carrier \x00e9</Name><Url>https://c.example/<![CDATA[a&b]]></Url><!-- c --></Entry>\r\n"
    L"</ClientConfig>\r\n";

// Each test runs in its own single-threaded COM apartment. TearDown releases the document before
// CoUninitialize, so no interface pointer outlives the COM library it came from.
class XmlTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override {
        doc_.Release();
        CoUninitialize();
    }
    // Releasing first keeps &doc_ an empty out pointer for CreateAndLoadXmlDocument, even when one
    // test loads several times.
    HRESULT Load(const wchar_t* text, CStringA* error = nullptr) {
        doc_.Release();
        CComBSTR bstr(text);
        return CreateAndLoadXmlDocument(&doc_, bstr, error);
    }
    CComPtr<IXMLDOMDocument> doc_;
};

// The compiler's __uuidof must give the same GUIDs as the IID_ constants from the uuid library, so
// code may use either form.
TEST(MsxmlUuids, MatchTheUuidLibrary) {
    EXPECT_TRUE(IsEqualIID(__uuidof(IXMLDOMDocument), IID_IXMLDOMDocument));
    EXPECT_TRUE(IsEqualIID(__uuidof(IXMLDOMNode), IID_IXMLDOMNode));
    EXPECT_TRUE(IsEqualIID(__uuidof(IXMLDOMNodeList), IID_IXMLDOMNodeList));
    EXPECT_TRUE(IsEqualIID(__uuidof(IXMLDOMNamedNodeMap), IID_IXMLDOMNamedNodeMap));
    EXPECT_TRUE(IsEqualIID(__uuidof(IXMLDOMElement), IID_IXMLDOMElement));
    EXPECT_TRUE(IsEqualIID(__uuidof(IXMLDOMParseError), IID_IXMLDOMParseError));
    EXPECT_TRUE(IsEqualIID(__uuidof(IXMLHTTPRequest), IID_IXMLHttpRequest));
}

TEST_F(XmlTest, CreatesADocumentThatAnswersItsVersionTwoInterface) {
    ASSERT_EQ(CreateXmlDocument(&doc_), S_OK);
    ASSERT_TRUE(doc_);
    CComQIPtr<IXMLDOMDocument2> doc2(doc_);
    EXPECT_TRUE(doc2);
    // A null out pointer is refused outright rather than creating a document nobody can reach.
    EXPECT_EQ(CreateXmlDocument(nullptr), E_POINTER);
}

TEST_F(XmlTest, NodeTextsAttributesAndXPath) {
    ASSERT_EQ(Load(kConfig), S_OK);
    CStringA text = "untouched";
    // On success each call overwrites text with the node's text, converted to 8-bit text.
    EXPECT_EQ(GetXmlNodeText("//AutoUpdate/Version", doc_, &text), S_OK);
    EXPECT_STREQ(text, "4.0.1.7");
    EXPECT_EQ(GetXmlNodeText("//MinimumVersion", doc_, &text), S_OK);
    EXPECT_STREQ(text, "2.1.0.0");
    EXPECT_EQ(GetXmlNodeText("//BookRoll/ServerName", doc_, &text), S_OK);
    EXPECT_STREQ(text, "books.example.com");
    // XPath, not the older pattern language
    EXPECT_EQ(GetXmlNodeText("//AutoUpdate/*[starts-with(name(), 'Ver')]", doc_, &text), S_OK);
    EXPECT_STREQ(text, "4.0.1.7");
    // UTF-16 to the ANSI code page (1252 here)
    EXPECT_EQ(GetXmlNodeText("//Entry/Name", doc_, &text), S_OK);
    EXPECT_STREQ(text, "Carrier \xe9");

    text = "untouched";
    // Not finding the node is S_FALSE, not a failure, and the output keeps its old value.
    EXPECT_EQ(GetXmlNodeText("//Missing", doc_, &text), S_FALSE);
    EXPECT_STREQ(text, "untouched");
    // An element with empty text is found (S_OK) but still leaves the output as it was.
    EXPECT_EQ(GetXmlNodeText("//AutoUpdate/Notes", doc_, &text), S_OK);  // empty text
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(GetXmlNodeText(nullptr, doc_, &text), E_POINTER);
    EXPECT_EQ(GetXmlNodeText("//x", nullptr, &text), E_POINTER);
    EXPECT_EQ(GetXmlNodeText("//x", doc_, nullptr), E_POINTER);
    // A malformed XPath fails with an error HRESULT, again without touching the output.
    EXPECT_TRUE(FAILED(GetXmlNodeText("//[", doc_, &text)));
    EXPECT_STREQ(text, "untouched");

    CStringA value = "untouched";
    // GetUpdateProgramAttribute reads the UpdateProgram element's attributes. An empty attribute
    // gives S_OK and clears the output; a missing one gives S_FALSE and leaves it alone.
    EXPECT_EQ(GetUpdateProgramAttribute(doc_, "ServerName", &value), S_OK);
    EXPECT_STREQ(value, "CorvSetup_407.exe");
    EXPECT_EQ(GetUpdateProgramAttribute(doc_, "LocalName", &value), S_OK);
    EXPECT_STREQ(value, "CorvSetup.exe");
    EXPECT_EQ(GetUpdateProgramAttribute(doc_, "Empty", &value), S_OK);
    EXPECT_STREQ(value, "");
    value = "untouched";
    EXPECT_EQ(GetUpdateProgramAttribute(doc_, "Missing", &value), S_FALSE);
    EXPECT_STREQ(value, "untouched");

    CComPtr<IXMLDOMNode> enable;
    ASSERT_EQ(doc_->selectSingleNode(CComBSTR(L"//AutoUpdate/Enable"), &enable), S_OK);
    EXPECT_EQ(GetXmlAttributeValue(enable, "DOVLumen", &value), S_OK);
    EXPECT_STREQ(value, "1");
    // GetXmlAttributeValue works on a given node. An absent attribute leaves "1" from the previous
    // call in value.
    EXPECT_EQ(GetXmlAttributeValue(enable, "Network", &value), S_FALSE);
    EXPECT_STREQ(value, "1");
}

TEST_F(XmlTest, ChildNodeListInDocumentOrderWithoutAttributes) {
    ASSERT_EQ(Load(kConfig), S_OK);
    CComPtr<IXMLDOMNode> entry;
    ASSERT_EQ(doc_->selectSingleNode(CComBSTR(L"//Entry"), &entry), S_OK);
    std::vector<XmlChildNode> list;
    // The seeded entry shows GetXmlChildNodeList appends to the list rather than replacing it,
    // hence 4 entries for Entry's 3 children.
    list.emplace_back(CComBSTR(L"kept"), CComBSTR(L"before"));
    ASSERT_EQ(GetXmlChildNodeList(entry, &list), S_OK);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0].first == L"kept");
    EXPECT_TRUE(list[1].first == L"Name");
    EXPECT_TRUE(list[1].second == L"Carrier \x00e9");
    EXPECT_TRUE(list[2].first == L"Url");
    // The CDATA section is merged into Url's text, so its "a&b" follows the literal part
    // unescaped.
    EXPECT_TRUE(list[2].second == L"https://c.example/a&b");
    // The comment child is listed under the DOM name "#comment". The Kind attribute does not
    // appear at all.
    EXPECT_TRUE(list[3].first == L"#comment");
    EXPECT_EQ(GetXmlChildNodeList(nullptr, &list), E_POINTER);
}

TEST_F(XmlTest, TextThatDoesNotParse) {
    CStringA error;
    // The missing closing tag makes the load return S_FALSE, yet a document object is still
    // created.
    EXPECT_EQ(Load(L"<ClientConfig><MinimumVersion>1</ClientConfig>", &error), S_FALSE);
    ASSERT_TRUE(doc_);
    // The error text starts with the header and code, names the line and character of the fault
    // and its description, and ends in a newline.
    EXPECT_EQ(error.Find("XML Parse Error:\nCode = 0x"), 0) << error.GetString();
    EXPECT_NE(error.Find("\nSource: Line="), -1);
    EXPECT_NE(error.Find("; Char="), -1);
    EXPECT_NE(error.Find("\nError Description: "), -1);
    EXPECT_EQ(error.Right(1), "\n");
    // an empty document finds nothing
    CStringA text = "untouched";
    // The failed load leaves an empty document, so queries on it answer S_FALSE.
    EXPECT_EQ(GetXmlNodeText("//MinimumVersion", doc_, &text), S_FALSE);
    EXPECT_STREQ(text, "untouched");

    EXPECT_EQ(LoadXmlText(nullptr, CComBSTR(L"<a/>")), E_POINTER);
    // A null BSTR is treated as no text to load (S_FALSE), while a null document is E_POINTER.
    EXPECT_EQ(LoadXmlText(doc_, nullptr), S_FALSE);  // no text at all
}

TEST_F(XmlTest, DocumentTypeDeclarationsAreRefused) {
    // Three forms of declaration: an internal subset with nested entity expansion, an external DTD
    // named by a SYSTEM identifier, and the lower-case keyword with no subset at all.
    const wchar_t* const texts[] = {
        L"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"AAAA\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>",
        L"<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/r.dtd\"><r>x</r>",
        L"<!doctype r><r>x</r>",
    };
    for (const wchar_t* text : texts) {
        CStringA error;
        doc_.Release();
        ASSERT_EQ(CreateXmlDocument(&doc_), S_OK);
        // A tree is loaded first, so the empty xml after the refusal proves the refused load also
        // discards earlier contents.
        ASSERT_EQ(LoadXmlText(doc_, CComBSTR(L"<r>earlier</r>")), S_OK);
        EXPECT_EQ(LoadXmlText(doc_, CComBSTR(text), &error), S_FALSE) << CStringA(text).GetString();
        CComBSTR xml;
        doc_->get_xml(&xml);
        EXPECT_EQ(xml.Length(), 0u) << "the document is left empty";
        EXPECT_NE(error.Find("document type declaration"), -1) << error.GetString();
    }
    CStringA error;
    ASSERT_EQ(LoadXmlText(doc_, CComBSTR(texts[1]), &error), S_FALSE);
    EXPECT_NE(error.Find("Source: Line=2; Char=1\n"), -1) << error.GetString();
}

}  // namespace
