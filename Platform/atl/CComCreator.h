// ATL's creators: allocate an object, run FinalConstruct and hand out the asked interface.
#pragma once

#include <windows.h>
#include <new>
#include <objbase.h>

namespace ATL {

template <class T1>
class CComCreator {
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // As ATL's ATLTRY around the allocation: an object whose construction throws is no object.
        T1* p = nullptr;
        try {
            p = new T1(pv);
        } catch (...) {
        }
        if (!p) return E_OUTOFMEMORY;
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
        if (FAILED(hr)) delete p;
        return hr;
    }
};

// T1 for a plain object, T2 when an outer object is given (pv).
template <class T1, class T2>
class CComCreator2 {
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        return pv ? T2::CreateInstance(pv, riid, ppv) : T1::CreateInstance(nullptr, riid, ppv);
    }
};

}  // namespace ATL
