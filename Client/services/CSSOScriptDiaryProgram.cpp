#include "CSSOScript.h"

#include "DiaryProgram.h"

STDMETHODIMP CSSOScript::ValidateDiaryProgram() {
    if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
    return diary::ValidateDiaryProgram();
}
