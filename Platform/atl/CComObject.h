// ATL's creatable object: the class's COM map and reference count made into a COM object that
// holds a lock on its module while it lives.
#pragma once

#include <new>
#include "CAtlModule.h"
#include "CComObjectRootEx.h"

namespace ATL {

template <class Base>
class CComObject : public Base {
public:
    typedef Base _BaseClass;

    explicit CComObject(void* = nullptr) {
        if (_pAtlModule) _pAtlModule->Lock();
    }
    virtual ~CComObject() {
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
        if (_pAtlModule) _pAtlModule->Unlock();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    template <class Q>
    HRESULT STDMETHODCALLTYPE QueryInterface(Q** pp) {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

    // Creates an object with a reference count of 0 and runs FinalConstruct.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        // As ATL's ATLTRY around the allocation: an object whose construction throws is no object.
        CComObject<Base>* p = nullptr;
        try {
            p = new CComObject<Base>();
        } catch (...) {
        }
        if (!p) return E_OUTOFMEMORY;
        p->SetVoid(nullptr);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return hr;
    }
};

}  // namespace ATL
