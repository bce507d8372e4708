// The site that a credential-manager object made current: the key given to its last successful
// site-handle request, the record value read for it (local store) and, in the server-backed mode,
// that carrier's four values in clear. A site handle names whatever site is current.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>

#include "SecretText.h"

struct CurrentSite {
    CStringA key;
    CComBSTR record;
    CStringA userName;
    CStringA password;
    CStringA pin;
    CStringA comment;

    // Empties everything, overwriting the clear values first.
    void Clear() {
        key.Empty();
        if (record.m_str) SecureZeroMemory(record.m_str, record.Length() * sizeof(wchar_t));
        record.Empty();
        WipeText(userName);
        WipeText(password);
        WipeText(pin);
        WipeText(comment);
    }
};
