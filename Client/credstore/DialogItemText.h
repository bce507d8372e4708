// A dialog control's text as 8-bit text in the thread's ANSI code page. The text is read straight
// into the caller's string, so an entry that is a password leaves no other copy behind.
#pragma once

#include <windows.h>

#include <atlstr.h>

inline void ReadDialogItemText(HWND hDlg, int nID, CStringA* text) {
    text->Empty();
    HWND hItem = ::GetDlgItem(hDlg, nID);
    int length = hItem ? ::GetWindowTextLengthA(hItem) : 0;
    if (length <= 0) return;
    int copied = ::GetWindowTextA(hItem, text->GetBuffer(length), length + 1);
    text->ReleaseBuffer(copied > 0 ? copied : 0);
}
