// The warning before an update is installed (dialog 202, "Warning... "): "Proceed" (IDOK) or
// "Cancel" (IDCANCEL). Centred on its owner; any command id from 1 to 7 ends it with that id.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "UpdateDialogIds.h"

class CWarningDlg : public CSimpleDialog<IDD_UPDATE_WARNING, TRUE> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<CWarningDlg>; }
    BEGIN_MSG_MAP(CWarningDlg)
    END_MSG_MAP()
};
