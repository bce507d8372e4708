// The dialogs Internet Explorer shows over its window (alerts, confirmations, the print prompt,
// the logon box): finding them and pressing their buttons. Everything here works on window
// handles only, so a thread of its own may use it while the automation object is gone.
#pragma once

#include <windows.h>

// How a button press reaches the dialog: sent (the caller waits until the dialog's thread has
// handled it) or posted (the caller never waits for the browser).
enum class ButtonPress { Send, Post };

// The browser's dialog: the first "#32770" window before the IE window in z-order, looking no
// further than the first window of another process. Null when there is none.
HWND FindPrecedingDialog(HWND hwndIE);

// Presses the dialog's "Button" child whose text is the caption (8-bit text in the calling
// thread's ANSI code page) with WM_LBUTTONDOWN and WM_LBUTTONUP: *status 0. Without such a button
// an empty caption minimises the dialog: *status 2. Otherwise *status stays as it was.
void ClickDialogButton(const wchar_t* caption, HWND dialog, ButtonPress how, long* status);

// One look for the browser's logon dialog: fills the user name and password and presses "OK"
// (*status 0), or answers the confirmation that precedes it ("&Yes", *status unchanged). Only
// dialogs of the IE window's process or of its tabs' processes are touched.
void AnswerLogonDialog(HWND hwndIE, const wchar_t* user, const wchar_t* password, long* status);
