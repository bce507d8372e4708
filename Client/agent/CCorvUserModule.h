// CorvUser.exe's ATL module: a local server of the three agent classes, bound to the type library
// CorvUserLib (the file CorvUser.tlb beside the program) and to the application id of registry
// script 101.
//
// Command line: "RegServer", "UnregServer", "RegServerPerUser" or "UnregServerPerUser" after "-"
// or "/", in any case, registers or unregisters and exits with the HRESULT; anything else (COM
// starts the server with "-Embedding") serves until the last agent and the last server lock are
// gone, then revokes the class objects, waits one second and exits with the revocation's result.
#pragma once

#include <atlbase.h>

#include "CorvCliGuids.h"
#include "CorvUser.h"
#include "CorvUserResource.h"

class CCorvUserModule : public ATL::CAtlExeModuleT<CCorvUserModule> {
public:
    DECLARE_LIBID(LIBID_CorvUserLib)

    static LPCOLESTR GetAppId() noexcept { return CORVCLI_GUID_TEXT(CORVUSER_APPID); }
    // Script 101, with the AppID's COM launch and access permissions.
    static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister);

    // The application id (APPID) and the type library id (LIBID) for every registry script.
    HRESULT AddCommonRGSReplacements(ATL::CRegObject* pRegistrar) override;

    // When the last agent or lock goes, the class objects are revoked at once, so that a client
    // arriving while the server ends starts a new one. (Windows' COM suspends them itself when
    // CoReleaseServerProcess reaches 0; Wine's does not, and its activations then reach the
    // ending server and fail.)
    LONG Unlock() noexcept override;

    // The AppID's permissions: only local interactive users (and the system) may launch the
    // server and call it, each getting it under their own account; the low mandatory label
    // admits that account's low-integrity browser processes. No RunAs: COM starts the server as
    // the user who asks.
    static const wchar_t kLaunchPermission[];
    static const wchar_t kAccessPermission[];
};
