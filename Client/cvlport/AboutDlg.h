// The About box (dialog 100): nothing of its own beyond the template.
#pragma once

#include <afxwin.h>

#include "CVLPortResource.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg() noexcept : CDialog(IDD_ABOUTBOX) {}
};
