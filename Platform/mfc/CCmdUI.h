// One command's user-interface item (menu item, toolbar button, status pane, dialog control)
// being brought up to date: update handlers enable, check or set text on it.
#pragma once

#include <windows.h>

class CCmdTarget;
class CMenu;
class CWnd;

class CCmdUI {
public:
    CCmdUI() noexcept = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);  // 0 off, 1 on, 2 indeterminate
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);

    // Asks pTarget's routing for an update handler; without one, and when bDisableIfNoHndler,
    // the item is disabled unless a command handler exists. TRUE when an update handler ran.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;       // a menu item: its menu
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;       // a bar or control
    BOOL m_bEnableChanged = FALSE;  // an update handler called Enable
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;
    CMenu* m_pParentMenu = nullptr;
};
