// The edge of our code: a COM method, a window, dialog or thread procedure, an exported function.
// The frames beyond it are not ours (COM's stubs and marshaller, the window manager's dispatch,
// another module with an unwinder of its own), and a C++ exception that reached them would end
// the process; the i686 unwinder cannot even walk through them.
//
// Such a function runs its body through CatchAtBoundary, which answers the boundary's own
// failure result instead: `outOfMemory` when an allocation failed (std::bad_alloc, a size no
// allocation can give, ATL's exception of E_OUTOFMEMORY), `failed` for any other exception. A COM
// method uses CatchAtComBoundary: E_OUTOFMEMORY, else E_UNEXPECTED. A debugger line names the
// function; writing it allocates nothing.
//
// The body keeps its own results: `return` inside it returns from the body. What must be undone
// when the body is left early (a secret to wipe, a handle to close) is held by an owner that
// does it, since an exception leaves the body at any allocation.
#pragma once

#include <windows.h>

#include <new>
#include <stdexcept>
#include <utility>

#include <atlbase.h>

namespace corvboundary {

// "<where>: <what>" to the debugger, from a buffer on the stack.
inline void FaultLine(const char* where, const char* what) noexcept {
    char line[200];
    size_t n = 0;
    for (const char* part : {where ? where : "(unnamed boundary)", ": ", what, "\n"})
        for (; *part && n + 1 < sizeof line; ++part) line[n++] = *part;
    line[n] = '\0';
    OutputDebugStringA(line);
}

}  // namespace corvboundary

template <class R, class F>
R CatchAtBoundary(const char* where, R outOfMemory, R failed, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (const std::bad_alloc&) {
        corvboundary::FaultLine(where, "out of memory");
        return outOfMemory;
    } catch (const std::length_error&) {
        corvboundary::FaultLine(where, "out of memory (length)");
        return outOfMemory;
    } catch (const ATL::CAtlException& e) {
        corvboundary::FaultLine(where, e.m_hr == E_OUTOFMEMORY ? "out of memory" : "ATL exception");
        return e.m_hr == E_OUTOFMEMORY ? outOfMemory : failed;
    } catch (...) {
        corvboundary::FaultLine(where, "unexpected exception");
        return failed;
    }
}

// A boundary without a result (a void export, a callback whose result is ignored).
template <class F>
void CatchAtBoundary(const char* where, F&& body) noexcept {
    CatchAtBoundary<int>(where, 0, 0, [&]() -> int {
        std::forward<F>(body)();
        return 0;
    });
}

template <class F>
HRESULT CatchAtComBoundary(const char* where, F&& body) noexcept {
    return CatchAtBoundary<HRESULT>(where, E_OUTOFMEMORY, E_UNEXPECTED, std::forward<F>(body));
}

// The procedure of a window or dialog class T (an ATL window or dialog) through CatchAtBoundary;
// T hands it out from its GetWindowProc or GetDialogProc. A message whose handler threw answers 0
// (a dialog: not handled).
template <class T>
LRESULT CALLBACK CatchingWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept {
    return CatchAtBoundary<LRESULT>("window procedure", 0, 0, [&] { return T::WindowProc(hWnd, uMsg, wParam, lParam); });
}

template <class T>
INT_PTR CALLBACK CatchingDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept {
    return CatchAtBoundary<INT_PTR>("dialog procedure", FALSE, FALSE,
                                    [&] { return T::DialogProc(hWnd, uMsg, wParam, lParam); });
}
