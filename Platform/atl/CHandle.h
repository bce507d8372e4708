// ATL's owner of a kernel handle. NULL means no handle (INVALID_HANDLE_VALUE is not special, as in
// ATL: keep file handles elsewhere). Copying moves the handle, as ATL's copy operations do.
#pragma once

#include <windows.h>

namespace ATL {

class CHandle {
public:
    CHandle() noexcept : m_h(nullptr) {}
    CHandle(CHandle& h) noexcept : m_h(nullptr) { Attach(h.Detach()); }
    explicit CHandle(HANDLE h) noexcept : m_h(h) {}
    ~CHandle() { Close(); }

    CHandle& operator=(CHandle& h) noexcept {
        if (this != &h) {
            Close();
            Attach(h.Detach());
        }
        return *this;
    }

    operator HANDLE() const noexcept { return m_h; }

    // Takes ownership; the object must be empty.
    void Attach(HANDLE h) noexcept { m_h = h; }
    HANDLE Detach() noexcept {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }
    void Close() noexcept {
        if (m_h) {
            ::CloseHandle(m_h);
            m_h = nullptr;
        }
    }

    HANDLE m_h;
};

}  // namespace ATL
