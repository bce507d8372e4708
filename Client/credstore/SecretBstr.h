// A BSTR that holds a secret (a password, a user name typed at a prompt): its characters are
// wiped before it is freed, unless it was handed on with Detach.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlstr.h>

class SecretBstr {
public:
    SecretBstr() = default;
    explicit SecretBstr(const CStringA& text) : m_text(text.AllocSysString()) {}
    ~SecretBstr() { Free(); }
    SecretBstr(const SecretBstr&) = delete;
    SecretBstr& operator=(const SecretBstr&) = delete;

    // For a function that gives a new BSTR.
    BSTR* Out() {
        Free();
        return &m_text;
    }
    void Assign(const wchar_t* text) {
        Free();
        m_text = SysAllocString(text);
    }
    operator BSTR() const { return m_text; }
    BSTR Detach() {
        BSTR text = m_text;
        m_text = nullptr;
        return text;
    }

private:
    void Free() {
        if (m_text) SecureZeroMemory(m_text, SysStringByteLen(m_text));
        SysFreeString(m_text);
        m_text = nullptr;
    }
    BSTR m_text = nullptr;
};
