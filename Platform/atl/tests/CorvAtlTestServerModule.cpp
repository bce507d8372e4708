// The test local server's module and entry point.
#include <atlbase.h>
#include "CorvAtlTestServer.h"
#include "CorvAtlTestServerResource.h"

class CCorvAtlTestServerModule : public CAtlExeModuleT<CCorvAtlTestServerModule> {
public:
    DECLARE_LIBID(LIBID_CorvAtlTestServerLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(IDR_CORVATLTESTSERVER_APPID, "{05AE5CC1-6F2D-493A-8F44-CE9A9A0B2458}")
};

CCorvAtlTestServerModule _AtlModule;

extern "C" int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/, int nShowCmd) {
    return _AtlModule.WinMain(nShowCmd);
}
