// Test helper: a visible top-level window that owns a modal dialog the test shows on its own
// thread, and drives that dialog from inside the dialog's own loop. Whenever the loop has no
// message left it sends its owner WM_ENTERIDLE; the owner then runs the next step on the dialog
// (a step posts the clicks it makes, so that they reach the dialog as a person's would). At the
// first idle moment after the last step, a dialog that is still open is ended with kNotEnded,
// so a dialog that fails to end fails the test instead of hanging it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <utility>

namespace corvtest {

class DialogOwner {
public:
    static constexpr INT_PTR kNotEnded = -2;
    using Step = std::function<void(HWND hDialog)>;

    // A visible owner at rc (screen coordinates).
    explicit DialogOwner(const RECT& rc) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClassName;
        RegisterClassA(&wc);  // fails harmlessly when a former owner registered it
        m_hWnd = CreateWindowExA(0, kClassName, "Corv dialog owner", WS_OVERLAPPEDWINDOW, rc.left, rc.top,
                                 rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, wc.hInstance, this);
        if (m_hWnd) ShowWindow(m_hWnd, SW_SHOWNORMAL);
    }
    ~DialogOwner() {
        if (m_hWnd) DestroyWindow(m_hWnd);
    }
    DialogOwner(const DialogOwner&) = delete;
    DialogOwner& operator=(const DialogOwner&) = delete;

    HWND hwnd() const { return m_hWnd; }
    // The steps of the next dialog, one per idle moment of its loop.
    void Steps(std::deque<Step> steps) { m_steps = std::move(steps); }

private:
    static constexpr const char* kClassName = "CorvTestDialogOwner";

    static LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (uMsg == WM_NCCREATE)
            SetWindowLongPtrA(hWnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        auto* pThis = reinterpret_cast<DialogOwner*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
        if (pThis && uMsg == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX) {
            pThis->OnIdle(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }

    void OnIdle(HWND hDialog) {
        if (m_steps.empty()) {
            EndDialog(hDialog, kNotEnded);
        } else {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            step(hDialog);
        }
        // The loop waits for a message next: this one lets it see that the dialog has ended.
        PostMessageA(hDialog, WM_NULL, 0, 0);
    }

    HWND m_hWnd = nullptr;
    std::deque<Step> m_steps;
};

}  // namespace corvtest
