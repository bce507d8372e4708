/*
 * Runs diary::ValidateDiaryProgram for a caller that passes CheckCaller and returns its result
 * unchanged.
 */
#include "CSSOScript.h"

#include "CatchAtBoundary.h"
#include "DiaryProgram.h"

STDMETHODIMP CSSOScript::ValidateDiaryProgram() {
    return CatchAtComBoundary("CSSOScript::ValidateDiaryProgram", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        return diary::ValidateDiaryProgram();
    });
}
