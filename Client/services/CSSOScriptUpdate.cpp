/*
 * Runs CAutoUpdate::UpdateFromServer for a caller that passes CheckCaller, then returns S_OK
 * whatever the update does, unless it throws.
 */
#include "CSSOScript.h"

#include "CatchAtBoundary.h"
#include "CAutoUpdate.h"

STDMETHODIMP CSSOScript::UpdateFromServer(BOOL boolForceCheck) {
    return CatchAtComBoundary("CSSOScript::UpdateFromServer", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        CAutoUpdate::UpdateFromServer(boolForceCheck);
        return S_OK;
    });
}
