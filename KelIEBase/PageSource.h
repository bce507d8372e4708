// The page source of a document: the bytes it writes when saved through IPersistStreamInit, as
// a byte string (a BSTR whose byte length is the number of bytes; no code-page conversion).
#pragma once

#include <windows.h>
#include <mshtml.h>

#include <string>

// The page source of one document.
HRESULT ReadPageSource(IHTMLDocument2* pDoc, BSTR* pbstrSource);

// The page source of a document followed by those of its frames, by index, depth first. A
// document whose source or frame cannot be read adds nothing.
void AppendPageSourceWithFrames(IHTMLDocument2* pDoc, std::string* buffer);
