// DOM documents from MSXML (6.0, else 4.0, else 3.0, else the version-independent class) and
// reading their nodes. Documents never resolve external resources and refuse document type
// declarations: the XML comes from servers and files outside the client. Texts handed to callers
// are converted from UTF-16 to the thread's ANSI code page, names and XPaths the other way.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include <atlbase.h>
#include <atlstr.h>

#include "MsxmlUuids.h"

// A new, empty document with the safe settings. The last creation's HRESULT when none works.
HRESULT CreateXmlDocument(IXMLDOMDocument** ppDoc);

// Loads bstrText into pDoc (loadXML): S_OK, or S_FALSE when the text does not parse or holds a
// document type declaration (the document is then empty). On such a failure pstrError, when
// given, receives FormatXmlParseError's text.
HRESULT LoadXmlText(IXMLDOMDocument* pDoc, BSTR bstrText, CStringA* pstrError = nullptr);

// Loads the bytes of an XML file into pDoc (load from a byte array): the parser reads a byte-order
// mark, else the declared encoding, else UTF-8. S_FALSE when they do not parse or declare a
// document type (also when the declaration is written in UTF-16); pstrError as for LoadXmlText.
HRESULT LoadXmlBytes(IXMLDOMDocument* pDoc, const BYTE* pBytes, size_t cb, CStringA* pstrError = nullptr);

// CreateXmlDocument, then LoadXmlText.
HRESULT CreateAndLoadXmlDocument(IXMLDOMDocument** ppDoc, BSTR bstrText, CStringA* pstrError = nullptr);

// "XML Parse Error:\nCode = 0x%x\nSource: Line=%d; Char=%d\nError Description: %ws\n".
void FormatXmlParseError(IXMLDOMParseError* pError, CStringA* pstrText);

// The text of the first node pszXPath selects; an empty text leaves *pstrText as it was.
// E_POINTER for a null argument; S_FALSE when nothing is selected.
HRESULT GetXmlNodeText(const char* pszXPath, IXMLDOMDocument* pDoc, CStringA* pstrText);

// The value of an attribute of pNode; *pstrValue is untouched when there is none (S_FALSE).
HRESULT GetXmlAttributeValue(IXMLDOMNode* pNode, const char* pszName, CStringA* pstrValue);

// GetXmlAttributeValue on "//AutoUpdate/UpdateProgram".
HRESULT GetUpdateProgramAttribute(IXMLDOMDocument* pDoc, const char* pszName, CStringA* pstrValue);

// One child node: its name and its text (the text of all its descendants).
typedef std::pair<CComBSTR, CComBSTR> XmlChildNode;

// Appends each child node of pNode, in document order (attributes are not children).
HRESULT GetXmlChildNodeList(IXMLDOMNode* pNode, std::vector<XmlChildNode>* pList);
