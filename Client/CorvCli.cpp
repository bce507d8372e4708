// CorvCli.dll: the Corvanelink client library. An in-process COM server whose entry points are
// below, and the exported configuration, logging, path and browser functions of common/.
#include "CorvCliModule.h"
#include "MergedProxyStub.h"

namespace {
typedef CMergedProxyStub<CCorvCliModule> Server;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
    return Server::DllMain(_AtlModule, hInstance, dwReason, lpReserved);
}

STDAPI DllCanUnloadNow() { return Server::DllCanUnloadNow(_AtlModule); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return Server::DllGetClassObject(_AtlModule, rclsid, riid, ppv);
}

STDAPI DllRegisterServer() { return Server::DllRegisterServer(_AtlModule); }

STDAPI DllUnregisterServer() { return Server::DllUnregisterServer(_AtlModule); }
