// The XML form of SSOInit's text: elements anywhere inside it name the SSO client, a database
// path and the key length, e.g. "<SSOClient>ABC</SSOClient><KeyLen>32</KeyLen>".
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlstr.h>

struct SSOInitText {
    // Each element's text; an element that is missing or empty leaves its flag false.
    bool hasClient = false;
    CStringA client;  // lower case
    bool hasDatabasePath = false;
    CStringA databasePath;
    bool hasKeyLength = false;
    CStringA keyLength;  // as written, without surrounding white space

    // Reads the text wrapped in a root element of its own. False, with nothing read, when it
    // does not load as XML (a document type declaration is refused as well).
    bool Read(BSTR initString);

    // The key length as a decimal number: digits only, at most 9 of them; false otherwise.
    static bool ParseKeyLength(const CStringA& text, long* keyLength);
};
