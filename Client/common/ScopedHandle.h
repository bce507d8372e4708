// Owner of one kernel handle (file, thread, event): closed when its owner goes. Both null and
// INVALID_HANDLE_VALUE mean "no handle".
#pragma once

#include <windows.h>

class CScopedHandle {
public:
    CScopedHandle() noexcept = default;
    explicit CScopedHandle(HANDLE h) noexcept : m_h(h) {}
    ~CScopedHandle() { Close(); }
    CScopedHandle(const CScopedHandle&) = delete;
    CScopedHandle& operator=(const CScopedHandle&) = delete;
    CScopedHandle(CScopedHandle&& other) noexcept : m_h(other.Detach()) {}
    CScopedHandle& operator=(CScopedHandle&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    HANDLE Get() const noexcept { return m_h; }
    bool IsValid() const noexcept { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE h = nullptr) noexcept {
        Close();
        m_h = h;
    }
    HANDLE Detach() noexcept {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }
    void Close() noexcept {
        if (IsValid()) ::CloseHandle(m_h);
        m_h = nullptr;
    }

private:
    HANDLE m_h = nullptr;
};
