// Clear export text in standard strings (an export's bytes, its text, a key file's content):
// overwritten before its memory is given back, also when the scope that holds it is left by an
// exception (an allocation that failed).
#pragma once

#include <windows.h>

#include <string>

inline void Wipe(std::string* bytes) {
    if (!bytes->empty()) SecureZeroMemory(&(*bytes)[0], bytes->size());
    bytes->clear();
}

inline void Wipe(std::wstring* text) {
    if (!text->empty()) SecureZeroMemory(&(*text)[0], text->size() * sizeof(wchar_t));
    text->clear();
}

// Wipes the string when the scope ends, however it ends.
template <class Text>
class WipeOnExit {
public:
    explicit WipeOnExit(Text* text) : m_text(text) {}
    ~WipeOnExit() { Wipe(m_text); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Text* m_text;
};
