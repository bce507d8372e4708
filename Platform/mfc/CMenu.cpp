/*
 * Loads menus from the resource module and keeps, per thread, one temporary CMenu view per raw
 * handle in a map created on first use; DeleteTempMap detaches each view before freeing it.
 */
#include "CMenu.h"

#include <map>
#include <memory>
#include "AfxGlobals.h"

namespace {
thread_local std::map<HMENU, std::unique_ptr<CMenu>>* t_tempMenus = nullptr;
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
    if (m_hMenu) return FALSE;
    m_hMenu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
    return m_hMenu != nullptr;
}

CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

CMenu* CMenu::FromHandle(HMENU hMenu) {
    if (!hMenu) return nullptr;
    if (!t_tempMenus) t_tempMenus = new std::map<HMENU, std::unique_ptr<CMenu>>();
    // A second call with the same handle finds the existing view and returns it.
    auto& slot = (*t_tempMenus)[hMenu];
    if (!slot) slot.reset(new CMenu(hMenu));
    return slot.get();
}

// Detaching first keeps ~CMenu from destroying menus that their windows still own.
void CMenu::DeleteTempMap() {
    if (!t_tempMenus) return;
    // The temporary views own nothing.
    for (auto& entry : *t_tempMenus) entry.second->Detach();
    delete t_tempMenus;
    t_tempMenus = nullptr;
}
