// The credential database layer's own failure: a failed engine call, carrying one of the layer's
// fixed message texts. The layer logs it ("CMSESException ...") and closes the engine before it is
// thrown, and catches it again inside its own operations: it never reaches a COM caller.
#pragma once

#include <exception>

class CMSESException : public std::exception {
public:
    explicit CMSESException(const char* message) noexcept : m_message(message) {}
    const char* what() const noexcept override { return m_message; }

private:
    const char* m_message;  // always one of the layer's literal texts
};
