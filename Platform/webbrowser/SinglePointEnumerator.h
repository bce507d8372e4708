// The enumerator of the control's connection points: it has exactly one.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <atlbase.h>

namespace webstub {

// Enumerates the one connection point. m_position 0 means the point is still to come; 1 means it
// has been passed.
class SinglePointEnumerator final : public IEnumConnectionPoints {
public:
    // The position parameter lets Clone start the copy where this enumerator stands.
    explicit SinglePointEnumerator(IConnectionPoint* point, ULONG position = 0) : m_point(point), m_position(position) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!InlineIsEqualGUID(riid, IID_IUnknown) && !InlineIsEqualGUID(riid, IID_IEnumConnectionPoints))
            return E_NOINTERFACE;
        *ppv = static_cast<IEnumConnectionPoints*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&m_ref);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, LPCONNECTIONPOINT* ppCP, ULONG* pcFetched) override {
        if (!ppCP) return E_POINTER;
        ULONG fetched = 0;
        // At most one point is given. For example, Next(5) at the start returns 1 point and
        // S_FALSE, and a following Next(1) returns 0 points and S_FALSE.
        if (cConnections > 0 && m_position == 0) {
            ppCP[0] = m_point;
            // The caller owns the reference added here.
            m_point->AddRef();
            fetched = 1;
            m_position = 1;
        }
        if (pcFetched) *pcFetched = fetched;
        // Next(0) returns S_OK having fetched nothing.
        return fetched == cConnections ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) override {
        if (cConnections == 0) return S_OK;
        const bool had = m_position == 0;
        m_position = 1;
        // Skip(1) from the start returns S_OK; Skip(2), or any skip after the point, returns
        // S_FALSE. Either way the position moves past the point.
        return had && cConnections == 1 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        *ppEnum = new (std::nothrow) SinglePointEnumerator(m_point, m_position);
        return *ppEnum ? S_OK : E_OUTOFMEMORY;
    }

private:
    LONG m_ref = 1;
    // The reference held here goes through EventConnectionPoint to the control, so a live
    // enumerator keeps the control alive.
    ATL::CComPtr<IConnectionPoint> m_point;
    ULONG m_position;
};

}  // namespace webstub
