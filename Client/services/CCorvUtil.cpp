/*
 * Registers coclass CorvUtil from its resource and writes a page's text as one line of the
 * client's performance log, with exceptions stopped at the COM boundary.
 */
#include "CCorvUtil.h"

#include "CatchAtBoundary.h"
#include "CorvCliGuids.h"
#include "RzUtils.h"
#include "WideText.h"

HRESULT WINAPI CCorvUtil::UpdateRegistry(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVCLI_CLSID_CorvUtil)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_CORVUTIL, bRegister, entries);
}

STDMETHODIMP CCorvUtil::LogPerfEntry(BSTR bstrLogEntry) {
    return CatchAtComBoundary("CCorvUtil::LogPerfEntry", [&]() -> HRESULT {
        // A null BSTR is logged as an empty entry, and the text is converted to ANSI before
        // LogPerf writes it.
        const std::string entry = ToAnsi(std::wstring(bstrLogEntry ? bstrLogEntry : L"", bstrLogEntry ? SysStringLen(bstrLogEntry) : 0));
        LogPerf(entry.c_str());
        return S_OK;
    });
}

OBJECT_ENTRY_AUTO(CLSID_CorvUtil, CCorvUtil)
