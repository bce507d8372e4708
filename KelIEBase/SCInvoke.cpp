/*
 * Helpers for a hand-written IDispatch::Invoke. IsPlainCall checks that a call has the plain
 * shape, TextArgument picks out its by-value BSTR, and EndCall turns the method's HRESULT and
 * value into what Invoke returns.
 */
#include "SCInvoke.h"

#include <string.h>

namespace scengine {

bool IsPlainCall(REFIID riid, WORD flags, const DISPPARAMS* params, UINT count) noexcept {
    return InlineIsEqualGUID(riid, IID_NULL) && (flags & DISPATCH_METHOD) && params && params->cNamedArgs == 0 &&
           params->cArgs == count;
}

bool TextArgument(const DISPPARAMS* params, BSTR* text) noexcept {
    if (params->cArgs != 1 || V_VT(&params->rgvarg[0]) != VT_BSTR) return false;
    *text = V_BSTR(&params->rgvarg[0]);
    return true;
}

HRESULT EndCall(HRESULT hr, VARIANT* value, VARIANT* result, EXCEPINFO* excepinfo) noexcept {
    if (FAILED(hr)) {
        VariantClear(value);
        if (excepinfo) {
            memset(excepinfo, 0, sizeof *excepinfo);
            excepinfo->scode = hr;
        }
        return DISP_E_EXCEPTION;
    }
    if (!result) {
        VariantClear(value);
        return S_OK;
    }
    VariantClear(result);
    *result = *value;
    V_VT(value) = VT_EMPTY;
    return S_OK;
}

}  // namespace scengine
