// The COM server entry points of a library that carries its interfaces' proxies and stubs itself
// (a merged proxy/stub): widl's proxy code and dlldata.c, compiled with REGISTER_PROXY_DLL and
// ENTRY_PREFIX=Prx (corv_add_idl ... PROXY), give the Prx functions below; CMergedProxyStub
// combines them with the library's ATL module. The library's own DllMain, DllCanUnloadNow,
// DllGetClassObject, DllRegisterServer and DllUnregisterServer forward to it, each through
// CatchAtBoundary: no exception leaves the library by an entry point.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "CatchAtBoundary.h"

extern "C" {
BOOL WINAPI PrxDllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
HRESULT WINAPI PrxDllCanUnloadNow();
HRESULT WINAPI PrxDllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT WINAPI PrxDllRegisterServer();
HRESULT WINAPI PrxDllUnregisterServer();
}

template <class TModule>
class CMergedProxyStub {
public:
    // On attach the proxy/stub keeps the module handle it registers its interfaces under; the
    // module refuses the load when it failed to initialise.
    static BOOL DllMain(TModule& module, HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
        if (!PrxDllMain(hInstance, dwReason, lpReserved)) return FALSE;
        return module.DllMain(dwReason, lpReserved);
    }

    // S_FALSE while a proxy or stub is alive or the module is locked.
    static HRESULT DllCanUnloadNow(TModule& module) {
        HRESULT hr = PrxDllCanUnloadNow();
        if (hr != S_OK) return hr;
        return module.DllCanUnloadNow();
    }

    // The proxy/stub's class factory for its own class id, else the module's class objects.
    static HRESULT DllGetClassObject(TModule& module, REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
        if (PrxDllGetClassObject(rclsid, riid, ppv) == S_OK) return S_OK;
        return module.DllGetClassObject(rclsid, riid, ppv);
    }

    // The module's scripts and type library first; the proxy/stub's interface keys then replace
    // the universal marshaller that the type library registered for its dual interfaces.
    static HRESULT DllRegisterServer(TModule& module) {
        HRESULT hr = module.DllRegisterServer();
        if (FAILED(hr)) return hr;
        return PrxDllRegisterServer();
    }

    // Removing the type library also removes the keys of its dual interfaces; the proxy/stub's
    // registration is written once more so that its own removal starts from all of its keys.
    static HRESULT DllUnregisterServer(TModule& module) {
        HRESULT hr = module.DllUnregisterServer();
        if (FAILED(hr)) return hr;
        hr = PrxDllRegisterServer();
        if (FAILED(hr)) return hr;
        return PrxDllUnregisterServer();
    }
};

// The five entry points of a DLL whose module object `module` (of class TModule) is merged with
// its proxy/stub; list them in the DLL's .def file.
#define CORV_MERGED_PROXY_STUB_ENTRY_POINTS(TModule, module)                                        \
    extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {       \
        return CatchAtBoundary<BOOL>("DllMain", FALSE, FALSE, [&] {                                 \
            return CMergedProxyStub<TModule>::DllMain(module, hInstance, dwReason, lpReserved);     \
        });                                                                                         \
    }                                                                                               \
    STDAPI DllCanUnloadNow() { return CMergedProxyStub<TModule>::DllCanUnloadNow(module); }         \
    STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {                           \
        return CatchAtComBoundary("DllGetClassObject", [&] {                                        \
            return CMergedProxyStub<TModule>::DllGetClassObject(module, rclsid, riid, ppv);         \
        });                                                                                         \
    }                                                                                               \
    STDAPI DllRegisterServer() {                                                                    \
        return CatchAtComBoundary("DllRegisterServer",                                              \
                                  [&] { return CMergedProxyStub<TModule>::DllRegisterServer(module); }); \
    }                                                                                               \
    STDAPI DllUnregisterServer() {                                                                  \
        return CatchAtComBoundary("DllUnregisterServer",                                            \
                                  [&] { return CMergedProxyStub<TModule>::DllUnregisterServer(module); }); \
    }
