#include "CSSOScript.h"

// Finding the diary import program is not built yet.
STDMETHODIMP CSSOScript::ValidateDiaryProgram() {
    if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
    return E_NOTIMPL;
}
