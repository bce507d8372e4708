// The common base of ATL's window and dialog implementations: a window handle, a message map and
// the link between a window and its C++ object.
#pragma once

#include "CMessageMap.h"
#include "CWindow.h"

namespace ATL {

// The object a window belongs to; windows that are being created on this thread are adopted by
// the object that is creating them, at their first message.
CWindow* AtlWindowFromHandle(HWND hWnd) noexcept;
void AtlWindowSetCreating(CWindow* pWindow) noexcept;
void AtlWindowForget(HWND hWnd) noexcept;

template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
public:
    CWindowImplRoot() noexcept {}
    CWindowImplRoot(const CWindowImplRoot&) = delete;
    CWindowImplRoot& operator=(const CWindowImplRoot&) = delete;
    // The window must be gone (or never made) when its object goes.
    virtual ~CWindowImplRoot() {}
};

}  // namespace ATL
