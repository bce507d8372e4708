/*
 * Reads an XML export into text for the request queue. ParseXmlExportBytes loads the bytes,
 * falling back to system-code-page text. ReadXmlExport finds the request element and checks its
 * "encryptionversion" with GetEncryptionVersion. For version 1, DecryptLumenExportData replaces
 * that element, in the same document, with its deciphered form before the whole document is
 * serialised. The DPAPI output buffer and the wrapping string that hold deciphered bytes are
 * overwritten before they are released.
 */
#include "ExportXml.h"

#include <wincrypt.h>

#include <vector>

#include "Base64.h"
#include "CatchAtBoundary.h"
#include "RzUtils.h"
#include "WideText.h"
#include "WipeOnExit.h"
#include "XmlHelpers.h"

namespace {

const wchar_t* const kRequestElements[] = {L"InsuranceServiceRq", L"CarrierVeloraRq"};
const CorvLogLevel kLogError = 0x00000010;

// Recognises the UTF-8 mark and both UTF-16 marks; the fallback to the system code page is skipped
// for any of them.
bool HasByteOrderMark(const BYTE* bytes, size_t count) {
    return (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ||
           (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)));
}

// Owns the output blob of CryptUnprotectData. operator& lets &clear be passed as the output
// argument, and the destructor zeroes the clear bytes before LocalFree.
class DpapiBlob {
public:
    ~DpapiBlob() {
        if (m_blob.pbData) {
            SecureZeroMemory(m_blob.pbData, m_blob.cbData);
            LocalFree(m_blob.pbData);
        }
    }
    DATA_BLOB* operator&() { return &m_blob; }
    const BYTE* data() const { return m_blob.pbData; }
    DWORD size() const { return m_blob.cbData; }

private:
    DATA_BLOB m_blob = {};
};

}  // namespace

HRESULT ParseXmlExportBytes(const BYTE* bytes, size_t count, IXMLDOMDocument** document, CStringA* error) {
    *document = nullptr;
    CComPtr<IXMLDOMDocument> doc;
    HRESULT hr = CreateXmlDocument(&doc);
    if (FAILED(hr)) {
        error->Format("XML DOM error: 0x%08lx", static_cast<unsigned long>(hr));
        return hr;
    }
    hr = LoadXmlBytes(doc, bytes, count, error);
    // The retry as system-code-page text happens only for a parse failure (S_FALSE) of bytes that
    // have no mark and no "(DTD)" in the error, so a refused document type is not loaded a second
    // time.
    if (hr == S_FALSE && !HasByteOrderMark(bytes, count) && error->Find("(DTD)") < 0) {
        std::wstring wide;
        if (FromCodePage(CP_ACP, bytes, count, &wide, false)) {
            const CComBSTR text(static_cast<int>(wide.size()), wide.data());
            error->Empty();
            hr = LoadXmlText(doc, text, error);
            CComPtr<IXMLDOMElement> root;
            // Text that loads but yields no root element counts as a parse failure.
            if (hr == S_OK && (FAILED(doc->get_documentElement(&root)) || !root)) hr = S_FALSE;
        }
    }
    if (hr != S_OK) {
        if (error->IsEmpty()) error->Format("XML parse failed: 0x%08lx", static_cast<unsigned long>(hr));
        // S_FALSE becomes E_FAIL, so callers can test with FAILED alone.
        return FAILED(hr) ? hr : E_FAIL;
    }
    *document = doc.Detach();
    return S_OK;
}

int GetEncryptionVersion(IXMLDOMElement* element) {
    CComVariant value;
    // A missing attribute (S_FALSE or VT_NULL) gives -1; a value that is not text gives 0.
    if (element->getAttribute(CComBSTR(L"encryptionversion"), &value) != S_OK || value.vt == VT_NULL) return -1;
    if (value.vt != VT_BSTR || !value.bstrVal) return 0;
    const wchar_t* p = value.bstrVal;
    while (*p == L' ' || *p == L'\t') ++p;
    bool negative = *p == L'-';
    if (*p == L'-' || *p == L'+') ++p;
    if (*p < L'0' || *p > L'9') return 0;
    long long n = 0;
    // Examples: " 12abc" gives 12, "-3" gives -3 and "x1" gives 0. Reading stops once n reaches
    // 0x7FFFFFFF, so "99999999999" is clamped to 2147483647 and its negative to -2147483647.
    for (; *p >= L'0' && *p <= L'9' && n < 0x7FFFFFFF; ++p) n = n * 10 + (*p - L'0');
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    return static_cast<int>(negative ? -n : n);
}

HRESULT DecryptLumenExportData(IXMLDOMElement* element, int kind, CStringA* error) {
    const int version = GetEncryptionVersion(element);
    if (version != 1) {
        error->Format("Unrecognized 'encryptionversion' value: %d", version);
        return E_FAIL;
    }
    CComBSTR encoded;
    element->get_text(&encoded);
    CBase64 base64(false, true);
    DWORD size = 0;
    // The first pass has no buffer and only measures. E_BASE64_MORE_DATA is its expected result,
    // and size then holds the byte count.
    HRESULT hr = base64.Decode(encoded.m_str ? encoded.m_str : L"", &size, nullptr);
    if (hr != E_BASE64_MORE_DATA && FAILED(hr)) {
        *error = "Invalid Base64 text";
        return E_FAIL;
    }
    std::vector<BYTE> blob;
    if (FAILED(CatchAtComBoundary("DecryptLumenExportData", [&]() -> HRESULT {
            // resize runs inside CatchAtComBoundary, so an allocation failure comes back as a
            // failed HRESULT. At least one byte gives data() a buffer when the measured size is 0,
            // a case the second decode then refuses.
            blob.resize(size ? size : 1);
            return S_OK;
        }))) {
        *error = "Insufficient memory";
        return E_OUTOFMEMORY;
    }
    hr = base64.Decode(encoded.m_str ? encoded.m_str : L"", &size, blob.data());
    if (FAILED(hr) || size == 0) {
        *error = "Invalid Base64 text";
        return E_FAIL;
    }
    DATA_BLOB in = {size, blob.data()};
    DpapiBlob clear;
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail instead of prompting the user.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &clear)) {
        const DWORD code = GetLastError();
        CStringA message;
        RzUtilsFormatErrorMsg(code, &message);
        *error = "DecryptLumenExportData CryptUnprotectData " + message;
        return HRESULT_FROM_WIN32(code);
    }

    // The clear bytes are wrapped in one buffer of the final size: a buffer that grew would leave
    // them behind in freed memory.
    const std::string name(CStringA(kRequestElements[kind == 2 ? 1 : 0]).GetString());
    std::string wrapped;
    const WipeOnExit<std::string> wipeWrapped(&wrapped);
    // The markup adds 2 * name + 7 bytes: "<" and ">" around the name, then "</", ">" and CR LF.
    // For InsuranceServiceRq (18 characters) that is 43 bytes more than the clear text.
    wrapped.reserve(2 * name.size() + 7 + clear.size());
    wrapped.append("<").append(name).append(">");
    wrapped.append(reinterpret_cast<const char*>(clear.data()), clear.size());
    wrapped.append("</").append(name).append(">\r\n");
    CComPtr<IXMLDOMDocument> clearDoc;
    CStringA parseError;
    hr = ParseXmlExportBytes(reinterpret_cast<const BYTE*>(wrapped.data()), wrapped.size(), &clearDoc, &parseError);
    // The wrapped text is overwritten as soon as it has been parsed, before any error is returned.
    Wipe(&wrapped);
    if (FAILED(hr)) {
        *error = parseError;
        return hr;
    }
    CComPtr<IXMLDOMNode> clearElement, parent, replaced;
    // The clear element is looked up by name in the new document and put in the place of the
    // enciphered element within its parent.
    hr = clearDoc->selectSingleNode(CComBSTR((std::wstring(L"//") + kRequestElements[kind == 2 ? 1 : 0]).c_str()), &clearElement);
    if (hr == S_OK && clearElement) hr = element->get_parentNode(&parent);
    if (hr == S_OK && parent) hr = parent->replaceChild(clearElement, element, &replaced);
    if (hr != S_OK) {
        error->Format("XML DOM error: 0x%08lx", static_cast<unsigned long>(hr));
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

HRESULT ReadXmlExport(const BYTE* bytes, size_t count, std::wstring* text, CStringA* error) {
    CComPtr<IXMLDOMDocument> doc;
    HRESULT hr = ParseXmlExportBytes(bytes, count, &doc, error);
    if (FAILED(hr)) return hr;

    CComPtr<IXMLDOMNode> node;
    int kind = 0;
    // InsuranceServiceRq is tried first, and CarrierVeloraRq only when it is absent. kind is 1 or
    // 2 for the element found, and stays 0 when neither exists.
    for (int i = 0; i < 2 && !node; ++i) {
        node.Release();
        if (doc->selectSingleNode(CComBSTR((std::wstring(L"//") + kRequestElements[i]).c_str()), &node) == S_OK && node)
            kind = i + 1;
    }
    CComQIPtr<IXMLDOMElement> element(node);
    if (!element) {
        RzUtilsLog(kLogError, "No <InsuranceServiceRq> or <CarrierVeloraRq> node found in Lumen export file");
    } else {
        const int version = GetEncryptionVersion(element);
        // Only version 1 must decipher, or the whole read fails. A higher version calls
        // DecryptLumenExportData, which refuses it without touching the document, so only its
        // message is logged. Any other value except -1 (no attribute) is logged as invalid, and
        // the element is queued as it is.
        if (version == 1) {
            hr = DecryptLumenExportData(element, kind, error);
            if (FAILED(hr)) {
                RzUtilsLog(kLogError, "DecryptLumenExportData error: %s", error->GetString());
                return hr;
            }
        } else if (version > 1) {
            // Not a version this client knows: the request goes on with the element as it is.
            CStringA unknown;
            DecryptLumenExportData(element, kind, &unknown);
            RzUtilsLog(kLogError, "DecryptLumenExportData error: %s", unknown.GetString());
        } else if (version != -1) {
            RzUtilsLog(kLogError, "Invalid 'encryptionversion' attribute in Lumen export file\n");
        }
    }
    CComBSTR xml;
    // The whole document is serialised, with any deciphered element already in place.
    hr = doc->get_xml(&xml);
    if (FAILED(hr) || !xml) {
        *error = "CRequest::ReadExportOrKeyFile allocation failed";
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    text->assign(xml.m_str, xml.Length());
    return S_OK;
}
