// ATL's object that holds no lock on its module.
#pragma once

#include "CComObjectRootEx.h"

namespace ATL {

template <class Base>
class CComObjectNoLock : public Base {
public:
    typedef Base _BaseClass;

    explicit CComObjectNoLock(void* = nullptr) noexcept {}
    virtual ~CComObjectNoLock() {
        // A count near -(LONG_MAX/2) keeps AddRef and Release pairs made inside FinalRelease from
        // reaching 0 and deleting the object a second time.
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        // Deletes at count 0; unlike CComObject, neither construction nor destruction touches the
        // module's lock count.
        if (l == 0) delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

}  // namespace ATL
