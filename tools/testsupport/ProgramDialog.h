// Test helper: a program started as a child and its dialog, driven from the test as a person
// would: the dialog found by its caption, its controls read (WM_GETTEXT), typed into
// (WM_SETTEXT) and clicked (BM_CLICK posted, as a click reaches the dialog's own loop), keys and
// mnemonics posted to the focus, the focus read (GetGUIThreadInfo), message boxes found by
// caption and read (their text is control 0xFFFF), and the exit code read back.
#pragma once

#include <windows.h>

#include <string>

#include "TestProcess.h"
#include "WindowSearch.h"

namespace corvtest {

class ProgramDialog {
public:
    // program: a file of the test's folder, or a full path.
    ProgramDialog(const char* program, const std::string& arguments) : m_child(program, arguments) {}

    bool started() const { return m_child.started(); }
    Child& process() { return m_child; }
    DWORD pid() const { return GetProcessId(m_child.handle()); }

    // Waits for the process's visible dialog with this caption; it becomes the current one.
    HWND WaitForDialog(const char* caption) {
        m_dialog = nullptr;
        Eventually([&] {
            HWND found = FindTopLevel(pid(), "#32770", caption);
            if (found && IsWindowVisible(found)) m_dialog = found;
            return m_dialog != nullptr || WaitForSingleObject(m_child.handle(), 0) == WAIT_OBJECT_0;
        });
        return m_dialog;
    }
    HWND dialog() const { return m_dialog; }

    HWND Item(int id) const { return GetDlgItem(m_dialog, id); }
    std::string Text(int id) const { return WindowText(id ? Item(id) : m_dialog); }
    void SetText(int id, const std::string& text) const {
        SendMessageTimeoutA(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_BLOCK, 10000,
                            nullptr);
    }
    // Clicks the button and waits until the dialog has handled the click (or shows the box it opened).
    void Click(int id) const {
        PostMessageA(Item(id), BM_CLICK, 0, 0);
        Settle(m_dialog);
    }
    // A key pressed where the focus is (Tab, Escape, Return: the dialog's loop reads them).
    void Key(WORD vk) const {
        HWND target = FocusWindow();
        PostMessageA(target, WM_KEYDOWN, vk, 1);
        PostMessageA(target, WM_KEYUP, vk, 0xC0000001);
        Settle(m_dialog);
    }
    // Alt and a letter where the focus is: a control's mnemonic, as the dialog's loop reads it
    // (the character alone; a lone Alt press and release would open the system menu's loop).
    void Mnemonic(char letter) const {
        PostMessageA(FocusWindow(), WM_SYSCHAR, static_cast<WPARAM>(static_cast<unsigned char>(letter)), 0x20000001);
        Settle(m_dialog);
    }
    // The window with the keyboard focus in the dialog's thread.
    HWND FocusWindow() const {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(m_dialog, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }
    // The control id that has the focus: 0 for the dialog itself, -1 for none or a window
    // outside the dialog.
    int FocusId() const {
        HWND focus = FocusWindow();
        if (focus == m_dialog) return 0;
        if (!focus || GetParent(focus) != m_dialog) return -1;
        return GetDlgCtrlID(focus);
    }
    // Waits until control id has the focus (a posted key or click may still be on its way when
    // Settle returns: the dialog's thread can answer the sent check first); false when it never does.
    bool WaitForFocus(int id) const {
        return Eventually([&] { return FocusId() == id; });
    }
    // The process's message box with this caption (waited for), and its text.
    HWND WaitForBox(const char* caption) const {
        HWND box = nullptr;
        Eventually([&] { return (box = FindTopLevel(pid(), "#32770", caption)) != nullptr && IsWindowVisible(box); });
        return box;
    }
    static std::string BoxText(HWND box) { return WindowText(GetDlgItem(box, 0xFFFF)); }

    // Closes the dialog as the title bar's close button does, and waits for the program's exit
    // code (-1 when it did not end).
    long Close(DWORD ms = 20000) {
        if (m_dialog) PostMessageA(m_dialog, WM_CLOSE, 0, 0);
        return m_child.Wait(ms);
    }

private:
    Child m_child;
    HWND m_dialog = nullptr;
};

}  // namespace corvtest
