/*
 * Registers the window class on first use, with the arrow cursor and the configured style, and
 * unregisters it when the CWndClassInfo is destroyed.
 */
#include "CWindowImpl.h"

namespace ATL {

CWndClassInfo::~CWndClassInfo() {
    if (m_atom) ::UnregisterClass(MAKEINTATOM(m_atom), _AtlBaseModule.GetModuleInstance());
}

ATOM CWndClassInfo::Register(WNDPROC pWndProc) noexcept {
    std::lock_guard<std::mutex> lock(m_lock);
    // A failed registration leaves the atom 0, so the next call tries again.
    if (m_atom) return m_atom;
    LPCTSTR pszName = m_lpszClassName;
    if (!pszName || !*pszName) {
        ::wsprintf(m_szAutoName, TEXT("ATL:%08lX"), static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(this)));
        pszName = m_szAutoName;
    }
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof wc;
    wc.style = m_style;
    wc.lpfnWndProc = pWndProc;
    wc.hInstance = _AtlBaseModule.GetModuleInstance();
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    // Windows accepts a system colour as its COLOR_ index plus one in place of a brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(m_nBackgroundColor + 1));
    wc.lpszClassName = pszName;
    m_atom = ::RegisterClassEx(&wc);
    return m_atom;
}

}  // namespace ATL
