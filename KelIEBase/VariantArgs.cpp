/*
 * Readers that pull one kind of value out of a VARIANT argument after following
 * VT_BYREF|VT_VARIANT links. They return null, 0 or false for any other type; none coerces, so
 * VT_I2 or a numeric string gives 0.
 */
#include "VariantArgs.h"

const VARIANT* DerefVariant(const VARIANT* v) noexcept {
    // A chain of references is followed a few steps at most.
    for (int i = 0; v && V_VT(v) == (VT_BYREF | VT_VARIANT) && i < 4; ++i) v = V_VARIANTREF(v);
    // After four steps the loop stops even if the VARIANT refers on, and that VT_BYREF|VT_VARIANT
    // then matches no type below.
    return v;
}

BSTR VariantBstr(const VARIANT* v) noexcept {
    v = DerefVariant(v);
    if (!v) return nullptr;
    if (V_VT(v) == VT_BSTR) return V_BSTR(v);
    if (V_VT(v) == (VT_BYREF | VT_BSTR) && V_BSTRREF(v)) return *V_BSTRREF(v);
    return nullptr;
}

IDispatch* VariantDispatch(const VARIANT* v) noexcept {
    v = DerefVariant(v);
    if (!v) return nullptr;
    if (V_VT(v) == VT_DISPATCH) return V_DISPATCH(v);
    if (V_VT(v) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(v)) return *V_DISPATCHREF(v);
    return nullptr;
}

long VariantLong(const VARIANT* v) noexcept {
    v = DerefVariant(v);
    if (!v) return 0;
    switch (V_VT(v)) {
        case VT_I4: return V_I4(v);
        // Large unsigned values wrap: VT_UI4 0xFFFFFFFF reads as -1.
        case VT_UI4: return static_cast<long>(V_UI4(v));
        case VT_BYREF | VT_I4: return V_I4REF(v) ? *V_I4REF(v) : 0;
        case VT_BYREF | VT_UI4: return V_UI4REF(v) ? static_cast<long>(*V_UI4REF(v)) : 0;
        default: return 0;
    }
}

IUnknown* VariantObject(const VARIANT* v) noexcept {
    v = DerefVariant(v);
    if (!v) return nullptr;
    switch (V_VT(v)) {
        case VT_DISPATCH: return V_DISPATCH(v);
        case VT_UNKNOWN: return V_UNKNOWN(v);
        case VT_BYREF | VT_DISPATCH: return V_DISPATCHREF(v) ? *V_DISPATCHREF(v) : nullptr;
        case VT_BYREF | VT_UNKNOWN: return V_UNKNOWNREF(v) ? *V_UNKNOWNREF(v) : nullptr;
        default: return nullptr;
    }
}

bool IsFrameSelector(const VARIANT* v) noexcept {
    v = DerefVariant(v);
    if (!v) return false;
    switch (V_VT(v)) {
        // Any number counts, including 0 and negatives; only its type is checked.
        case VT_I4:
        case VT_UI4:
        case VT_BYREF | VT_I4:
        case VT_BYREF | VT_UI4:
            return true;
        default: {
            // This covers VT_BSTR and VT_BYREF|VT_BSTR; a null or zero-length name is no selector.
            BSTR name = VariantBstr(v);
            return name && SysStringLen(name) > 0;
        }
    }
}
