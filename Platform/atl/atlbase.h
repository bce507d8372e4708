// The part of ATL's base header that this project uses: smart types, registry keys and modules.
#pragma once

#include "AtlReportError.h"
#include "CAtlDllModuleT.h"
#include "CAtlException.h"
#include "CAtlExeModuleT.h"
#include "CAtlModule.h"
#include "CComBSTR.h"
#include "CComPtr.h"
#include "CComQIPtr.h"
#include "CComSingleThreadModel.h"
#include "CComVariant.h"
#include "CHandle.h"
#include "CRegKey.h"

// As in ATL, code sees the ATL names without qualification unless it opts out.
#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
