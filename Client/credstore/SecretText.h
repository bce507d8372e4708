// Clear secrets in 8-bit strings (passwords, deciphered values): overwritten before the string's
// memory is given back.
#pragma once

#include <windows.h>

#include <atlstr.h>

// Overwrites the text's characters and empties it.
inline void WipeText(CStringA& text) {
    if (text.GetLength() > 0) SecureZeroMemory(text.GetBuffer(), static_cast<size_t>(text.GetLength()));
    text.Empty();
}

// Wipes the string when the scope ends, however it ends.
class ScopedWipe {
public:
    explicit ScopedWipe(CStringA& text) : m_text(text) {}
    ~ScopedWipe() { WipeText(m_text); }
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    CStringA& m_text;
};
