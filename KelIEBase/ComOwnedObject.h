// An object embedded in another COM object whose life is its owner's: AddRef and Release go to
// the owner's controlling unknown, so that a reference to the embedded object keeps its owner
// (and with it the embedded object) alive. QueryInterface answers the embedded object's own map.
#pragma once

#include <atlbase.h>

template <class Base>
class CComOwnedObject : public Base {
public:
    CComOwnedObject() noexcept = default;
    CComOwnedObject(const CComOwnedObject&) = delete;
    CComOwnedObject& operator=(const CComOwnedObject&) = delete;

    // The owner's controlling unknown; set once, before the object is handed out.
    void SetOwner(IUnknown* pOwner) noexcept { m_pOwner = pOwner; }

    STDMETHOD_(ULONG, AddRef)() override { return m_pOwner ? m_pOwner->AddRef() : 1; }
    STDMETHOD_(ULONG, Release)() override { return m_pOwner ? m_pOwner->Release() : 1; }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }

private:
    IUnknown* m_pOwner = nullptr;
};
