#include "CSSOScript.h"

// The automatic update is not built yet.
STDMETHODIMP CSSOScript::UpdateFromServer(BOOL boolForceCheck) {
    if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
    (void)boolForceCheck;
    return E_NOTIMPL;
}
