// The XML form of the credential records, shared by the export and the import.
//
// Export document, UTF-8: the declaration and "<SSODB>", then one entry per site, then
// "</SSODB>", with no line break between the declaration, the root tag and the first entry, nor
// between entries. An entry is seven lines, the last without a line end:
//     <SSOEntry>
//         <Carrier>key</Carrier>
//         <Name>user name</Name>
//         <Pwd>password</Pwd>
//         <PIN>PIN</PIN>
//         <Cmnt>comment</Cmnt>
//         <Type></Type>
//     </SSOEntry>
// Texts are character data with "&", "<" and ">" escaped, and a carriage return written as a
// character reference (a parser would read a literal one as a line feed).
//
// Import document: any XML text; every SSOEntry element anywhere in it is one credential. Its
// child elements are read by exact name (a missing one is empty, of two the first counts).
#pragma once

#include <windows.h>
#include "MsxmlUuids.h"

#include <atlbase.h>
#include <atlstr.h>

#include <string>
#include <vector>

// The export document as it is built.
class ExportDocument {
public:
    ExportDocument();
    ~ExportDocument();
    ExportDocument(const ExportDocument&) = delete;
    ExportDocument& operator=(const ExportDocument&) = delete;

    // Appends one entry; false (nothing appended) when a text holds a character that XML 1.0
    // cannot carry.
    bool AddEntry(const std::wstring& key, const std::wstring& userName, const std::wstring& password, const std::wstring& pin,
                  const std::wstring& comment);
    // The whole document in UTF-8; empty when it cannot be converted.
    CStringA Finish();

private:
    void Reserve(size_t capacity);

    std::wstring m_text;
};

// Overwrites the text's characters and empties it.
void WipeWideText(std::wstring& text);

// 8-bit text in the thread's ANSI code page as UTF-16.
std::wstring WideFromAnsi(const CStringA& text);

// Characters that an XML 1.0 document can hold (in character data, escaped or not).
bool IsXmlText(const std::wstring& text);

// Appends CR LF to the text and writes it to the open file: S_OK, or the HRESULT of the failure.
HRESULT WriteExportText(const CStringA& text, HANDLE file);

// A text with at least one character.
bool IsNonEmptyText(BSTR text);

// One credential of an import document, in its own texts (wiped when it goes).
struct ImportEntry {
    CComBSTR carrier, userName, password, pin, comment, type;
    ImportEntry() = default;
    ImportEntry(ImportEntry&&) = default;
    ImportEntry& operator=(ImportEntry&&) = default;
    ~ImportEntry();
};

// Every SSOEntry of the document, in document order (also those without a Carrier). The
// HRESULT of a failed selection or read.
HRESULT ReadImportEntries(IXMLDOMDocument* document, std::vector<ImportEntry>* entries);
