#include "CWindowImplRoot.h"

namespace ATL {

namespace {

// The window property that links a window to its object.
const TCHAR kObjectProp[] = TEXT("ATL.CWindowImplRoot");

thread_local CWindow* t_pCreating = nullptr;

}  // namespace

CWindow* AtlWindowFromHandle(HWND hWnd) noexcept {
    CWindow* p = static_cast<CWindow*>(::GetProp(hWnd, kObjectProp));
    if (p || !t_pCreating) return p;
    p = t_pCreating;
    t_pCreating = nullptr;
    if (!::SetProp(hWnd, kObjectProp, p)) return nullptr;
    p->m_hWnd = hWnd;
    return p;
}

void AtlWindowSetCreating(CWindow* pWindow) noexcept { t_pCreating = pWindow; }

void AtlWindowForget(HWND hWnd) noexcept { ::RemoveProp(hWnd, kObjectProp); }

}  // namespace ATL
