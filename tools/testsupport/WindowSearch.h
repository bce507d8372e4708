// Test helpers: finding and reading the windows of another process (the program under test), and
// waiting for it, as a person or another program would.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace corvtest {

// Polls until the condition holds; false when it still does not after a generous while.
inline bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

// The window's text as its own process answers WM_GETTEXT, at any length.
inline std::string WindowText(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, 10000, &length)) return std::string();
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_BLOCK, 10000,
                             &copied))
        return std::string();
    text.resize(copied < length ? copied : length);
    return text;
}

inline std::string ClassOf(HWND hwnd) {
    char name[128] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

struct TopLevelSearch {
    DWORD pid;
    const char* cls;
    const char* caption;
    HWND found;
};

inline BOOL CALLBACK MatchTopLevel(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<TopLevelSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != s->pid || ClassOf(hwnd) != s->cls) return TRUE;
    if (s->caption && WindowText(hwnd) != s->caption) return TRUE;
    s->found = hwnd;
    return FALSE;
}

// The first top-level window of the process with the class (and caption, when given).
inline HWND FindTopLevel(DWORD pid, const char* className, const char* caption = nullptr) {
    TopLevelSearch s = {pid, className, caption, nullptr};
    EnumWindows(&MatchTopLevel, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

struct ChildSearch {
    const std::function<bool(HWND)>* match;
    HWND found;
};

inline BOOL CALLBACK MatchChild(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<ChildSearch*>(lp);
    if (!(*s->match)(hwnd)) return TRUE;
    s->found = hwnd;
    return FALSE;
}

inline HWND FindChild(HWND parent, const std::function<bool(HWND)>& match) {
    ChildSearch s = {&match, nullptr};
    EnumChildWindows(parent, &MatchChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Waits until the window's thread has handled everything sent or posted to it so far (or, after
// a posted click that opened a message box, until that box's loop runs).
inline void Settle(HWND hwnd) {
    for (int i = 0; i < 2; ++i) SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_BLOCK, 10000, nullptr);
}

}  // namespace corvtest
