// The warning before an update is installed (dialog 202, "Warning... "): "Proceed" (IDOK) or
// "Cancel" (IDCANCEL). Centred on its owner; any command id from 1 to 7 ends it with that id.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include "CCorvDialogImpl.h"
#include "UpdateDialogIds.h"

class CWarningDlg : public CCorvDialogImpl<CWarningDlg> {
public:
    enum { IDD = IDD_UPDATE_WARNING };

    BEGIN_CORV_DIALOG_MAP(CWarningDlg)
    END_CORV_DIALOG_MAP()
};
