// ATL's exception: what ATL throws when it cannot go on (CStringA when its buffer cannot be
// allocated throws one of E_OUTOFMEMORY). It carries the HRESULT of the failure.
#pragma once

#include <windows.h>

namespace ATL {

class CAtlException {
public:
    CAtlException() noexcept : m_hr(E_FAIL) {}
    CAtlException(HRESULT hr) noexcept : m_hr(hr) {}
    operator HRESULT() const noexcept { return m_hr; }

    HRESULT m_hr;
};

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }

}  // namespace ATL
