// OLE for the framework: initialisation, VARIANTs, control containment and the ATL module.
#pragma once

#include "afxwin.h"
#include "CAtlMfcModule.h"
#include "COleVariant.h"
