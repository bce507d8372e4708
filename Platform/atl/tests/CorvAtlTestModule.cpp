// The test DLL's module and COM entry points.
#include <atlbase.h>
#include "CorvAtlTest.h"
#include "CorvAtlTestResource.h"

// The module class supplies the type library id and the AppID registry script resource that
// registration runs.
class CCorvAtlTestModule : public CAtlDllModuleT<CCorvAtlTestModule> {
public:
    DECLARE_LIBID(LIBID_CorvAtlTestLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(IDR_CORVATLTEST_APPID, "{4BEF54B3-08B8-4ACF-993D-F006BCEE1525}")
};

// This is the single module object, and every exported entry point below forwards to it.
CCorvAtlTestModule _AtlModule;

// Process and thread notifications are forwarded to the module; the instance handle is not used
// here.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*hInstance*/, DWORD dwReason, LPVOID lpReserved) {
    return _AtlModule.DllMain(dwReason, lpReserved);
}

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }

STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
