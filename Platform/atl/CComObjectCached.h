// ATL's cached object: a class object that its module keeps in the class-object map. The
// module's own reference does not count; while others hold it, it locks the module (where the
// module says so: see CAtlModule::ClassObjectRefsLock).
#pragma once

#include "CAtlModule.h"
#include "CComObjectRootEx.h"

namespace ATL {

template <class Base>
class CComObjectCached : public Base {
public:
    typedef Base _BaseClass;

    explicit CComObjectCached(void* = nullptr) noexcept {}
    virtual ~CComObjectCached() {
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() override {
        ULONG l = this->InternalAddRef();
        if (l == 2 && _pAtlModule && _pAtlModule->ClassObjectRefsLock()) _pAtlModule->Lock();
        return l;
    }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        else if (l == 1 && _pAtlModule && _pAtlModule->ClassObjectRefsLock())
            _pAtlModule->Unlock();
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

}  // namespace ATL
