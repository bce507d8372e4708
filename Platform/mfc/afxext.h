// The framework's extensions: control bars.
#pragma once

#include "afxwin.h"
#include "CControlBar.h"
#include "CDialogBar.h"
#include "CReBar.h"
#include "CStatusBar.h"
#include "CToolBar.h"
