// The error box of CorvCli's dialogs and checks.
#pragma once

#include <windows.h>

// Shows the text in a message box with the error icon, captioned with the product name and
// " Error": "Corvanelink SSO" for the stand-alone credential product (product code 'S'), else
// "Corvanelink" (string resources 258 and 101 of this module). Returns MessageBox's result.
int ShowErrorMessage(const char* pszMessage, HWND hwndOwner = nullptr);
