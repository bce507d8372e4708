// The common controls' wrappers.
#pragma once

#include "afxwin.h"
#include "CReBarCtrl.h"
#include "CStatusBarCtrl.h"
#include "CToolBarCtrl.h"
