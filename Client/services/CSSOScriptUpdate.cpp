#include "CSSOScript.h"

#include "CAutoUpdate.h"

STDMETHODIMP CSSOScript::UpdateFromServer(BOOL boolForceCheck) {
    if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
    CAutoUpdate::UpdateFromServer(boolForceCheck);
    return S_OK;
}
