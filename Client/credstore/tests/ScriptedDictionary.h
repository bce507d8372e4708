// A dictionary of the tests' own behind IDictionary: it answers Count, Keys, Item puts and
// RemoveAll as the test scripts it (failures included) and records every put. It counts its
// references and never deletes itself.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlbase.h>

#include <string>
#include <utility>
#include <vector>

#include "scrrun.h"

class ScriptedDictionary : public IDictionary {
public:
    // What Count answers (-1: the number of keys).
    long count = -1;
    // What Keys returns as a zero-based VARIANT array, and what Count answers while count is -1.
    std::vector<CComVariant> keys;
    // A failing value is returned by get_Count before it writes anything.
    HRESULT countResult = S_OK;
    // A failing value is returned by Keys before it touches its result.
    HRESULT keysResult = S_OK;
    // Keys answers a plain string instead of an array.
    bool keysNotAnArray = false;
    // Item puts after this many succeed fail with putFailure (-1: none fails).
    int putsBeforeFailure = -1;
    HRESULT putFailure = E_FAIL;
    // Returned by every RemoveAll, which does nothing else but count the call.
    HRESULT removeAllResult = S_OK;

    int removeAllCalls = 0;
    // Copies of the key and item of each put that succeeded, in order; refused puts are not
    // recorded.
    std::vector<std::pair<CComVariant, CComVariant>> puts;

    // Starts at one, so a test can compare it afterwards to see whether the code under test
    // balanced its AddRef and Release calls.
    LONG references = 1;

    // IUnknown, IDispatch and IDictionary all get the same pointer, each with a reference taken.
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (InlineIsEqualGUID(riid, IID_IUnknown) || InlineIsEqualGUID(riid, IID_IDispatch) ||
            InlineIsEqualGUID(riid, __uuidof(IDictionary))) {
            *ppv = static_cast<IDictionary*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
    // Only counts down, so the object stays where the test put it even at zero.
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(InterlockedDecrement(&references)); }

    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    STDMETHOD(putref_Item)(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(put_Item)(VARIANT* key, VARIANT* item) override {
        // With putsBeforeFailure 2 the first two puts are recorded, and the third and later return
        // putFailure. With 0 every put fails.
        if (putsBeforeFailure >= 0 && static_cast<int>(puts.size()) >= putsBeforeFailure) return putFailure;
        puts.emplace_back(*key, *item);
        return S_OK;
    }
    STDMETHOD(get_Item)(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(Add)(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(get_Count)(long* result) override {
        if (FAILED(countResult)) return countResult;
        *result = count >= 0 ? count : static_cast<long>(keys.size());
        return S_OK;
    }
    STDMETHOD(Exists)(VARIANT*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(Items)(VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(put_Key)(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    // The array is a fresh SAFEARRAY owned by the caller. SafeArrayPutElement stores a copy of
    // each key, so clearing the result leaves keys intact.
    STDMETHOD(Keys)(VARIANT* result) override {
        if (FAILED(keysResult)) return keysResult;
        VariantInit(result);
        if (keysNotAnArray) {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(L"not an array");
            return S_OK;
        }
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(keys.size()));
        if (!array) return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(keys.size()); ++i) SafeArrayPutElement(array, &i, &keys[i]);
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = array;
        return S_OK;
    }
    STDMETHOD(Remove)(VARIANT*) override { return E_NOTIMPL; }
    // Leaves keys and puts as they are, so later Count and Keys answers are unchanged.
    STDMETHOD(RemoveAll)() override {
        ++removeAllCalls;
        return removeAllResult;
    }
    STDMETHOD(put_CompareMode)(CompareMethod) override { return E_NOTIMPL; }
    STDMETHOD(get_CompareMode)(CompareMethod*) override { return E_NOTIMPL; }
    STDMETHOD(_NewEnum)(IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(get_HashVal)(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
};
