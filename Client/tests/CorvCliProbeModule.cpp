// CorvCliProbe.dll: a test server with CorvCli.dll's entry points and merged proxy/stub, and a
// module of its own (no classes).
#include <atlbase.h>

#include "CorvCliProbe.h"
#include "CorvCliProbeGuids.h"
#include "CorvCliGuids.h"
#include "MergedProxyStub.h"

class CCorvCliProbeModule : public CAtlDllModuleT<CCorvCliProbeModule> {
public:
    DECLARE_LIBID(LIBID_CorvCliProbeLib)
    static LPCOLESTR GetAppId() noexcept { return CORVCLI_GUID_TEXT(CORVCLIPROBE_APPID); }
    static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister);
};

CCorvCliProbeModule _AtlModule;

HRESULT WINAPI CCorvCliProbeModule::UpdateRegistryAppId(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}};
    return _AtlModule.UpdateRegistryFromResource(101, bRegister, entries);
}

CORV_MERGED_PROXY_STUB_ENTRY_POINTS(CCorvCliProbeModule, _AtlModule)
