/*
 * Builds the XML export of credential entries and reads entries back from an imported XML
 * document. ExportDocument collects the document as wide text that starts with the head. AddEntry
 * appends one escaped SSOEntry per credential, and Finish appends the tail and converts the text
 * to UTF-8 for WriteExportText. Clear texts are wiped wherever a buffer is dropped: when it grows,
 * when it is destroyed, after the file write, and for each imported field.
 */
#include "CredentialXml.h"

#include <string.h>

#include <memory>

#include "XmlHelpers.h"

namespace {

const wchar_t kDocumentHead[] = L"<?xml version=\"1.0\" encoding=\"utf-8\"?><SSODB>";
const wchar_t kDocumentTail[] = L"</SSODB>";
// Put before each child element that follows Carrier.
const wchar_t kEntryIndent[] = L"\r\n        ";

void WipeBstr(CComBSTR& text) {
    // ByteLength leaves out the terminator; the characters are zeroed before the string is freed.
    if (text.m_str) SecureZeroMemory(text.m_str, text.ByteLength());
    text.Empty();
}

// Only &, <, > and CR are escaped. CR becomes "&#13;" because XML parsers turn a literal CR into
// LF. Example: "a&b\r" becomes "a&amp;b&#13;".
void AppendEscaped(std::wstring& out, const std::wstring& text) {
    for (const wchar_t c : text) {
        switch (c) {
            case L'&': out += L"&amp;"; break;
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'\r': out += L"&#13;"; break;
            default: out += c; break;
        }
    }
}

void AppendElement(std::wstring& out, const wchar_t* name, const std::wstring& text) {
    out += kEntryIndent;
    out += L'<';
    out += name;
    out += L'>';
    AppendEscaped(out, text);
    out += L"</";
    out += name;
    out += L'>';
}

}  // namespace

// Accepts only characters that XML 1.0 allows. A high surrogate must be followed by a low one, and
// the pair is skipped as a unit. Example: D83D DE00 passes, while D83D alone, 0x01 or FFFE fails.
bool IsXmlText(const std::wstring& text) {
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c < 0x20) {
            if (c != L'\t' && c != L'\n' && c != L'\r') return false;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

void WipeWideText(std::wstring& text) {
    if (!text.empty()) SecureZeroMemory(&text[0], sizeof(wchar_t) * text.size());
    text.clear();
}

std::wstring WideFromAnsi(const CStringA& text) {
    std::wstring wide;
    if (text.IsEmpty()) return wide;
    // The first call measures and the second converts, using the thread's ANSI code page. A failed
    // measurement yields empty text.
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text.GetString(), text.GetLength(), nullptr, 0);
    if (length <= 0) return wide;
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.GetString(), text.GetLength(), &wide[0], length);
    return wide;
}

// Finish adds the closing tail.
ExportDocument::ExportDocument() : m_text(kDocumentHead) {}

// Moves the text into a larger buffer, wiping the one it leaves: a clear text must not stay
// behind in freed memory.
void ExportDocument::Reserve(size_t capacity) {
    std::wstring larger;
    larger.reserve(capacity);
    larger.append(m_text);
    // The old buffer is zeroed before the swap, so the freed memory holds no clear text.
    WipeWideText(m_text);
    m_text.swap(larger);
}

ExportDocument::~ExportDocument() { WipeWideText(m_text); }

bool ExportDocument::AddEntry(const std::wstring& key, const std::wstring& userName, const std::wstring& password,
                              const std::wstring& pin, const std::wstring& comment) {
    // If any field fails, nothing is appended and the document stays as it was.
    if (!IsXmlText(key) || !IsXmlText(userName) || !IsXmlText(password) || !IsXmlText(pin) || !IsXmlText(comment))
        return false;
    // Grown in place: a copy would leave clear texts behind in freed memory. Escaping makes a
    // character at most five ("&amp;", "&#13;"); the entry's own markup is under 200 characters.
    const size_t needed = m_text.size() + 200 + sizeof kDocumentTail / sizeof kDocumentTail[0] +
                          5 * (key.size() + userName.size() + password.size() + pin.size() + comment.size());
    // Example: 1000 characters so far and fields of 40 characters in all need 1000 + 200 + 9 + 200
    // = 1409, so 2818 is reserved. Doubling keeps later entries from moving the text often.
    if (m_text.capacity() < needed) Reserve(2 * needed);
    m_text += L"    <SSOEntry>\r\n        <Carrier>";
    AppendEscaped(m_text, key);
    m_text += L"</Carrier>";
    AppendElement(m_text, L"Name", userName);
    AppendElement(m_text, L"Pwd", password);
    AppendElement(m_text, L"PIN", pin);
    AppendElement(m_text, L"Cmnt", comment);
    AppendElement(m_text, L"Type", std::wstring());
    m_text += L"\r\n    </SSOEntry>";
    return true;
}

CStringA ExportDocument::Finish() {
    // Each call appends the tail again, so it is called once.
    m_text += kDocumentTail;
    CStringA utf8;
    const int wideLength = static_cast<int>(m_text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, m_text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return utf8;
    char* buffer = utf8.GetBuffer(length);
    const int written = WideCharToMultiByte(CP_UTF8, 0, m_text.data(), wideLength, buffer, length, nullptr, nullptr);
    utf8.ReleaseBuffer(written > 0 ? written : 0);
    return utf8;
}

HRESULT WriteExportText(const CStringA& text, HANDLE file) {
    CStringA line(text);
    line += "\r\n";
    const char* bytes = line.GetString();
    DWORD left = static_cast<DWORD>(line.GetLength());
    HRESULT hr = S_OK;
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, left, &written, nullptr)) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            break;
        }
        // A write that reports no bytes stops the loop with a fault instead of repeating forever.
        if (written == 0) {
            hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
            break;
        }
        bytes += written;
        left -= written;
    }
    // Only this copy is wiped; the caller's text is left to the caller.
    SecureZeroMemory(line.GetBuffer(), static_cast<size_t>(line.GetLength()));
    return hr;
}

bool IsNonEmptyText(BSTR text) { return text && SysStringLen(text) > 0; }

ImportEntry::~ImportEntry() {
    // All six fields are zeroed when an entry is destroyed.
    for (CComBSTR* text : {std::addressof(carrier), std::addressof(userName), std::addressof(password),
                           std::addressof(pin), std::addressof(comment), std::addressof(type)})
        WipeBstr(*text);
}

HRESULT ReadImportEntries(IXMLDOMDocument* document, std::vector<ImportEntry>* entries) {
    CComPtr<IXMLDOMNodeList> nodes;
    // The XPath "//SSOEntry" selects entries at any depth.
    HRESULT hr = document->selectNodes(CComBSTR(L"//SSOEntry"), &nodes);
    if (FAILED(hr)) return hr;
    if (!nodes) return E_FAIL;
    long count = 0;
    hr = nodes->get_length(&count);
    if (FAILED(hr)) return hr;
    struct Field {
        const wchar_t* name;
        CComBSTR ImportEntry::*text;
    };
    static const Field kFields[] = {{L"Carrier", &ImportEntry::carrier}, {L"Name", &ImportEntry::userName},
                                    {L"Pwd", &ImportEntry::password},    {L"PIN", &ImportEntry::pin},
                                    {L"Cmnt", &ImportEntry::comment},    {L"Type", &ImportEntry::type}};
    entries->reserve(entries->size() + static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> node;
        hr = nodes->get_item(i, &node);
        // On a failure partway through, the entries read so far stay in *entries.
        if (FAILED(hr)) return hr;
        if (!node) continue;
        std::vector<XmlChildNode> children;
        hr = GetXmlChildNodeList(node, &children);
        if (FAILED(hr)) return hr;
        ImportEntry entry;
        bool seen[sizeof kFields / sizeof kFields[0]] = {};
        for (XmlChildNode& child : children) {
            for (size_t f = 0; f < sizeof kFields / sizeof kFields[0]; ++f) {
                // Only the first child of each known name is taken; later duplicates and unknown
                // names are ignored, and fields not present stay null.
                if (seen[f] || !child.first.m_str || wcscmp(child.first.m_str, kFields[f].name) != 0) continue;
                seen[f] = true;
                (entry.*kFields[f].text).Attach(child.second.Detach());
            }
            // Wipes a child text that was not taken; a taken one is already null after Detach.
            WipeBstr(child.second);
        }
        entries->push_back(std::move(entry));
    }
    return S_OK;
}
