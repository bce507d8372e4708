// The framework's core header: application, windows, message maps and command routing,
// documents, views and frames, dialogs. Written for 8-bit (ANSI) programs.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <atlbase.h>
#include "AfxDefs.h"
#include "AfxGlobals.h"
#include "CCmdTarget.h"
#include "CCmdUI.h"
#include "CCreateContext.h"
#include "CDialog.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CMenu.h"
#include "CObject.h"
#include "CRect.h"
#include "CSingleDocTemplate.h"
#include "CString.h"
#include "CView.h"
#include "CWinApp.h"
#include "CWnd.h"
#include "afxres.h"
