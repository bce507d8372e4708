// Creating DOM documents and loading texts into them.
#include "XmlHelpers.h"

#include <string.h>
#include <wchar.h>

namespace {

// Tried newest first, and the first one that can be created is used.
const wchar_t* const kDocumentProgIDs[] = {L"Msxml2.DOMDocument.6.0", L"Msxml2.DOMDocument.4.0",
                                           L"Msxml2.DOMDocument.3.0", L"Msxml2.DOMDocument"};

// Asks the parser for the safe settings. Wine's MSXML accepts and ignores "ProhibitDTD" and
// never resolves external resources; LoadXmlText therefore also refuses any DTD itself.
void ApplySafeSettings(IXMLDOMDocument* pDoc) {
    // The result of each setting is ignored, so a parser that lacks a property still gives a
    // usable document.
    pDoc->put_resolveExternals(VARIANT_FALSE);
    CComQIPtr<IXMLDOMDocument2> doc2(pDoc);
    if (!doc2) return;
    // These properties need IXMLDOMDocument2; without it, only put_resolveExternals applies.
    doc2->setProperty(CComBSTR(L"ProhibitDTD"), CComVariant(true));
    doc2->setProperty(CComBSTR(L"ResolveExternals"), CComVariant(false));
    doc2->setProperty(CComBSTR(L"SelectionLanguage"), CComVariant(L"XPath"));
}

// Where the text declares a document type (line and position from 1), if it does.
bool FindDoctype(const wchar_t* pszText, long* pnLine, long* pnPos) {
    static const wchar_t kDoctype[] = L"<!DOCTYPE";
    const size_t n = wcslen(kDoctype);
    long line = 1, pos = 1;
    for (const wchar_t* p = pszText; p && *p; ++p) {
        if (*p == L'<' && _wcsnicmp(p, kDoctype, n) == 0) {
            *pnLine = line;
            *pnPos = pos;
            return true;
        }
        if (*p == L'\n') {
            ++line;
            pos = 1;
        } else {
            ++pos;
        }
    }
    return false;
}

// "<!DOCTYPE" in the bytes as single-byte text or as UTF-16 of either order.
bool BytesHoldDoctype(const BYTE* pBytes, size_t cb) {
    static const char kDoctype[] = "<!DOCTYPE";
    const size_t n = sizeof kDoctype - 1;
    for (size_t step = 1; step <= 2; ++step) {
        // Step 1 reads single bytes, and step 2 reads every other byte from any start, so UTF-16
        // of either byte order matches at its '<' byte. The bound keeps the last index compared,
        // start + 8 * step, below cb. Unlike FindDoctype, this match is case-sensitive.
        for (size_t start = 0; start + (n - 1) * step < cb; ++start) {
            size_t i = 0;
            while (i < n && pBytes[start + i * step] == static_cast<BYTE>(kDoctype[i])) ++i;
            if (i == n) return true;
        }
    }
    return false;
}

void DoctypeRefused(CStringA* pstrError, long line, long pos) {
    // Uses the same layout as FormatXmlParseError, with E_FAIL as the code, and line and position
    // 0 when none is known.
    if (pstrError)
        pstrError->Format("XML Parse Error:\nCode = 0x%x\nSource: Line=%d; Char=%d\nError Description: %ls\n",
                          static_cast<unsigned>(E_FAIL), static_cast<int>(line), static_cast<int>(pos),
                          L"A document type declaration (DTD) is not accepted.");
}

}  // namespace

HRESULT CreateXmlDocument(IXMLDOMDocument** ppDoc) {
    if (!ppDoc) return E_POINTER;
    *ppDoc = nullptr;
    HRESULT hr = REGDB_E_CLASSNOTREG;
    // A failed creation moves on to the next ProgID, but a failed QueryInterface ends the search
    // with that error. When every creation fails, the last HRESULT is returned.
    for (const wchar_t* progID : kDocumentProgIDs) {
        CComPtr<IXMLDOMDocument> created;
        hr = created.CoCreateInstance(progID, nullptr, CLSCTX_ALL);
        if (FAILED(hr)) continue;
        CComPtr<IXMLDOMDocument> doc;
        hr = created.QueryInterface(&doc);
        if (FAILED(hr)) return hr;
        ApplySafeSettings(doc);
        *ppDoc = doc.Detach();
        return S_OK;
    }
    return hr;
}

HRESULT LoadXmlText(IXMLDOMDocument* pDoc, BSTR bstrText, CStringA* pstrError) {
    if (!pDoc) return E_POINTER;
    // Applied here too, for a document that did not come from CreateXmlDocument.
    ApplySafeSettings(pDoc);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    long line = 0, pos = 0;
    // A declaration anywhere in the text is refused before parsing: the document is emptied, the
    // error text is filled and S_FALSE is returned.
    if (FindDoctype(bstrText, &line, &pos)) {
        pDoc->loadXML(CComBSTR(L""), &loaded);  // leaves the document empty
        DoctypeRefused(pstrError, line, pos);
        return S_FALSE;
    }
    const CComBSTR empty(L"");
    // A null text loads as an empty string.
    const HRESULT hr = pDoc->loadXML(bstrText ? bstrText : empty.m_str, &loaded);
    // The error text is filled only on failure or when nothing loaded; on success, *pstrError is
    // left untouched.
    if ((FAILED(hr) || loaded != VARIANT_TRUE) && pstrError) {
        CComPtr<IXMLDOMParseError> error;
        if (SUCCEEDED(pDoc->get_parseError(&error)) && error) FormatXmlParseError(error, pstrError);
    }
    return hr;
}

HRESULT LoadXmlBytes(IXMLDOMDocument* pDoc, const BYTE* pBytes, size_t cb, CStringA* pstrError) {
    if (!pDoc || (!pBytes && cb)) return E_POINTER;
    ApplySafeSettings(pDoc);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // More than 0x7FFFFFFF bytes take the same refusal path: an emptied document and S_FALSE, with
    // line and position 0.
    if (BytesHoldDoctype(pBytes, cb) || cb > 0x7FFFFFFF) {
        pDoc->loadXML(CComBSTR(L""), &loaded);
        DoctypeRefused(pstrError, 0, 0);
        return S_FALSE;
    }
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(cb));
    if (!array) return E_OUTOFMEMORY;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        if (cb) memcpy(data, pBytes, cb);
        SafeArrayUnaccessData(array);
    }
    // Once the array is in source, the CComVariant owns it and frees it when the function returns.
    CComVariant source;
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = array;
    HRESULT hr = pDoc->load(source, &loaded);
    if (SUCCEEDED(hr) && loaded == VARIANT_TRUE) {
        // The parser has taken no external part; a document type is still refused.
        CComPtr<IXMLDOMDocumentType> doctype;
        // Catches a declaration the byte scan missed, such as one in an encoding that neither scan
        // step reads.
        if (SUCCEEDED(pDoc->get_doctype(&doctype)) && doctype) {
            pDoc->loadXML(CComBSTR(L""), &loaded);
            DoctypeRefused(pstrError, 0, 0);
            return S_FALSE;
        }
        return S_OK;
    }
    if (pstrError) {
        CComPtr<IXMLDOMParseError> error;
        if (SUCCEEDED(pDoc->get_parseError(&error)) && error) FormatXmlParseError(error, pstrError);
    }
    // A call that succeeded but did not load gives S_FALSE.
    return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CreateAndLoadXmlDocument(IXMLDOMDocument** ppDoc, BSTR bstrText, CStringA* pstrError) {
    // When the load fails, the created document stays in *ppDoc and the caller still owns it.
    HRESULT hr = CreateXmlDocument(ppDoc);
    if (FAILED(hr)) return hr;
    return LoadXmlText(*ppDoc, bstrText, pstrError);
}

void FormatXmlParseError(IXMLDOMParseError* pError, CStringA* pstrText) {
    if (!pError || !pstrText) return;
    long code = 0, line = 0, pos = 0;
    CComBSTR reason;
    // The getter results are not checked, so a getter that fails leaves its field 0 or the reason
    // empty.
    pError->get_errorCode(&code);
    pError->get_line(&line);
    pError->get_linepos(&pos);
    pError->get_reason(&reason);
    pstrText->Format("XML Parse Error:\nCode = 0x%x\nSource: Line=%d; Char=%d\nError Description: %ls\n",
                     static_cast<unsigned>(code), static_cast<int>(line), static_cast<int>(pos),
                     reason.m_str ? reason.m_str : L"");
}
