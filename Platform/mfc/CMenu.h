// A menu handle. The framework's menus are owned by their windows; a CMenu from FromHandle
// is a temporary view of the handle and owns nothing.
#pragma once

#include <windows.h>

class CMenu {
public:
    CMenu() noexcept = default;
    explicit CMenu(HMENU hMenu) noexcept : m_hMenu(hMenu) {}
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    // An attached menu is destroyed with the object unless detached first.
    ~CMenu() { DestroyMenu(); }

    BOOL Attach(HMENU hMenu) noexcept {
        if (m_hMenu || !hMenu) return FALSE;
        m_hMenu = hMenu;
        return TRUE;
    }
    HMENU Detach() noexcept {
        HMENU h = m_hMenu;
        m_hMenu = nullptr;
        return h;
    }
    BOOL LoadMenu(UINT nIDResource);
    BOOL DestroyMenu() noexcept {
        if (!m_hMenu) return FALSE;
        BOOL ok = ::DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
        return ok;
    }
    HMENU GetSafeHmenu() const noexcept { return m_hMenu; }
    operator HMENU() const noexcept { return m_hMenu; }

    UINT GetMenuItemCount() const noexcept { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    UINT GetMenuItemID(int nPos) const noexcept { return ::GetMenuItemID(m_hMenu, nPos); }
    UINT GetMenuState(UINT nID, UINT nFlags) const noexcept { return ::GetMenuState(m_hMenu, nID, nFlags); }
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable) noexcept {
        return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
    }
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck) noexcept { return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck); }
    // A temporary view of the sub-menu at nPos (valid until the next idle time), or null.
    CMenu* GetSubMenu(int nPos) const;

    // A temporary view of hMenu, valid until the next idle time; null for a null handle.
    static CMenu* FromHandle(HMENU hMenu);
    // Drops the temporary views of this thread (idle time).
    static void DeleteTempMap();

    HMENU m_hMenu = nullptr;
};
