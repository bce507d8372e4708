// XML exports: a request whose request element is InsuranceServiceRq, or CarrierVeloraRq when
// there is none. The product Lumen enciphers the element: its attribute "encryptionversion" 1
// means that the element's text is the Base64 form of a DPAPI blob (current user, no entropy)
// whose clear bytes are the element's inner XML.
#pragma once

#include <windows.h>

#include <string>

#include <atlbase.h>
#include <atlstr.h>

#include "MsxmlUuids.h"

// Parses the bytes of an XML file: a byte-order mark, else the declared encoding, else UTF-8;
// bytes without a mark that do not parse so are read as text of the system code page. A document
// type is refused. S_OK with the document, or a failure with the parser's error in *error.
HRESULT ParseXmlExportBytes(const BYTE* bytes, size_t count, IXMLDOMDocument** document, CStringA* error);

// The request of an XML export as the text to queue (the document serialised again, a Lumen
// element deciphered). A failure when it does not parse or a version-1 element does not
// decipher; *error then says why (never with deciphered text in it).
HRESULT ReadXmlExport(const BYTE* bytes, size_t count, std::wstring* text, CStringA* error);

// -1 without the attribute "encryptionversion"; else its value as a decimal integer (0 when not
// numeric).
int GetEncryptionVersion(IXMLDOMElement* element);

// Replaces the enciphered element (kind 1 InsuranceServiceRq, 2 CarrierVeloraRq) by its clear
// form in its document. E_OUTOFMEMORY, with the error "Insufficient memory", when the blob's
// buffer cannot be had.
HRESULT DecryptLumenExportData(IXMLDOMElement* element, int kind, CStringA* error);
