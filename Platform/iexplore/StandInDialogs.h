// The stand-in's dialogs, shown as Internet Explorer shows its alerts, print prompt and logon box:
// "#32770" windows in the frame's process, owned by the frame (or, in one logon layout, by a
// hidden window titled like it), modal, so the caller waits until the dialog closes. The journal
// gets "dialog show TITLE", "dialog press CAPTION", "dialog close" and "dialog minimised".
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// "OK|Cancel:text": the button captions (empty ones allowed) and the dialog's text.
struct DialogButtons {
    std::vector<std::wstring> captions;
    std::wstring text;

    static DialogButtons Parse(const std::wstring& spec);
};

class HtmlDocument;

// A click on an element with the attribute data-stand-in-dialog="OK|Cancel:text" first shows that
// dialog over its browser's frame and returns once it has closed, as a page's alert holds the
// click that opened it.
void OpenClickDialog(HtmlDocument& document, size_t index);

// Shows the dialog over the frame; the caption of the button pressed, or false when the dialog
// was closed without one.
bool RunButtonDialog(HWND frame, const std::wstring& title, const DialogButtons& buttons, std::wstring* pressed);

// The logon box's window trees, as the versions of Windows draw them:
//   vista       "#32770" owned by the frame > "DirectUIHWND" > "CtrlNotifySink" x 4 holding
//               Edit (user), Edit (password), Button "OK", Button "Cancel"
//   vista-peer  the same, owned by a hidden top-level window titled like the frame
//   xp          "#32770" > "SysCredential" > "ComboBoxEx32" (user) + Edit (password); "OK", "Cancel"
//   xp-confirm  first a "#32770" with "&Yes" and "&No", then the xp box
//   classic     "#32770" with two Edits, "OK" and "Cancel"
enum class LogonLayout { Vista, VistaPeer, XP, XPConfirm, Classic };
bool ParseLogonLayout(const std::wstring& name, LogonLayout* layout);

// Shows the logon box; true with what was typed when "OK" was pressed.
bool RunLogonDialog(HWND frame, LogonLayout layout, const std::wstring& site, std::wstring* user,
                    std::wstring* password);
