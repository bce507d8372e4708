#include "SSOInitText.h"

#include <atlbase.h>

#include "XmlHelpers.h"

namespace {

// The text of the first node the path selects; false when there is none or it is empty.
bool NodeText(IXMLDOMDocument* document, const char* path, CStringA* text) {
    CStringA value;
    if (GetXmlNodeText(path, document, &value) != S_OK || value.IsEmpty()) return false;
    *text = value;
    return true;
}

}  // namespace

// The text comes from a page: the shared loader keeps external resources off and refuses a
// document type.
bool SSOInitText::Read(BSTR initString) {
    const UINT length = initString ? SysStringLen(initString) : 0;
    CComBSTR wrapped(L"<DummyRootElement>");
    if (length) wrapped.Append(initString, static_cast<int>(length));
    wrapped.Append(L"</DummyRootElement>");

    CComPtr<IXMLDOMDocument> document;
    if (CreateAndLoadXmlDocument(&document, wrapped) != S_OK) return false;

    hasClient = NodeText(document, "//SSOClient", &client);
    if (hasClient) client.MakeLower();
    hasDatabasePath = NodeText(document, "//SSODBFile", &databasePath);
    hasKeyLength = NodeText(document, "//KeyLen", &keyLength);
    if (hasKeyLength) keyLength.Trim();
    return true;
}

bool SSOInitText::ParseKeyLength(const CStringA& text, long* keyLength) {
    if (text.IsEmpty() || text.GetLength() > 9) return false;
    long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    if (keyLength) *keyLength = value;
    return true;
}
