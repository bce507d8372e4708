#include "SSOInitText.h"

#include <msxml2.h>

#include <atlbase.h>

#include <wchar.h>

namespace {

// MSXML 6.0, else 4.0, else 3.0, else the version-independent class.
const wchar_t* const kDocumentProgIDs[] = {L"Msxml2.DOMDocument.6.0", L"Msxml2.DOMDocument.4.0",
                                           L"Msxml2.DOMDocument.3.0", L"Msxml2.DOMDocument"};

// MSXML's IXMLDOMDocument2 (MinGW's uuid library does not carry it).
const IID kIID_IXMLDOMDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

HRESULT CreateDocument(IXMLDOMDocument** document) {
    HRESULT hr = REGDB_E_CLASSNOTREG;
    for (const wchar_t* progID : kDocumentProgIDs) {
        CLSID clsid;
        hr = CLSIDFromProgID(progID, &clsid);
        if (FAILED(hr)) continue;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(document));
        if (SUCCEEDED(hr)) return hr;
    }
    return hr;
}

// The text comes from a page: no external resources, no document type (Wine's parser ignores
// the property that would refuse one, so the text is checked as well).
void ApplySafeSettings(IXMLDOMDocument* document) {
    document->put_async(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    CComPtr<IXMLDOMDocument2> document2;
    if (FAILED(document->QueryInterface(kIID_IXMLDOMDocument2, reinterpret_cast<void**>(&document2)))) return;
    document2->setProperty(CComBSTR(L"ProhibitDTD"), CComVariant(true));
    document2->setProperty(CComBSTR(L"SelectionLanguage"), CComVariant(L"XPath"));
}

bool HasDoctype(const wchar_t* text, size_t length) {
    static const wchar_t kDoctype[] = L"<!DOCTYPE";
    const size_t n = wcslen(kDoctype);
    for (size_t i = 0; i + n <= length; ++i)
        if (text[i] == L'<' && _wcsnicmp(text + i, kDoctype, n) == 0) return true;
    return false;
}

// The text of the first node the path selects; false when there is none or it is empty.
bool NodeText(IXMLDOMDocument* document, const wchar_t* path, CStringA* text) {
    CComPtr<IXMLDOMNode> node;
    if (document->selectSingleNode(CComBSTR(path), &node) != S_OK || !node) return false;
    CComBSTR value;
    if (FAILED(node->get_text(&value)) || value.Length() == 0) return false;
    *text = CStringA(value.m_str, static_cast<int>(value.Length()));
    return true;
}

}  // namespace

bool SSOInitText::Read(BSTR initString) {
    const UINT length = initString ? SysStringLen(initString) : 0;
    if (HasDoctype(initString, length)) return false;
    CComBSTR wrapped(L"<DummyRootElement>");
    if (length) wrapped.Append(initString, static_cast<int>(length));
    wrapped.Append(L"</DummyRootElement>");

    CComPtr<IXMLDOMDocument> document;
    if (FAILED(CreateDocument(&document))) return false;
    ApplySafeSettings(document);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document->loadXML(wrapped, &loaded) != S_OK || loaded != VARIANT_TRUE) return false;

    hasClient = NodeText(document, L"//SSOClient", &client);
    if (hasClient) client.MakeLower();
    hasDatabasePath = NodeText(document, L"//SSODBFile", &databasePath);
    hasKeyLength = NodeText(document, L"//KeyLen", &keyLength);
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
