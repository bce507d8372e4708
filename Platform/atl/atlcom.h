// The part of ATL's COM header that this project uses: objects, class factories, COM maps and
// interface implementations.
#pragma once

#include "atlbase.h"
#include "CComCoClass.h"
#include "CComObjectRootEx.h"
#include "CComTypeInfoHolder.h"
#include "IDispatchImpl.h"
#include "IObjectWithSiteImpl.h"
#include "IProvideClassInfo2Impl.h"
#include "ISupportErrorInfoImpl.h"
