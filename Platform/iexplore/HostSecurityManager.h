// The host security manager that the browser gives its pages' script engines: ActiveX objects may
// be created and scripted (the URL actions of ActiveX controls and of scripting are allowed, and
// so is an object's safety, whatever it says of itself), as Internet Explorer allows them for a
// trusted site whose unsafe controls are allowed. Every other URL action is refused.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include "ComObject.h"

class HostSecurityManager : public ComObject, public IInternetHostSecurityManager {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    COMOBJECT_IUNKNOWN

    STDMETHODIMP GetSecurityId(BYTE* pbSecurityId, DWORD* pcbSecurityId, DWORD_PTR dwReserved) override;
    STDMETHODIMP ProcessUrlAction(DWORD dwAction, BYTE* pPolicy, DWORD cbPolicy, BYTE* pContext, DWORD cbContext,
                                  DWORD dwFlags, DWORD dwReserved) override;
    STDMETHODIMP QueryCustomPolicy(REFGUID guidKey, BYTE** ppPolicy, DWORD* pcbPolicy, BYTE* pContext,
                                   DWORD cbContext, DWORD dwReserved) override;
};
