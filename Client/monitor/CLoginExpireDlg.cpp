/*
 * Stores the dialog's handle in the given slot, if any, at initialisation.
 */
#include "CLoginExpireDlg.h"

LRESULT CLoginExpireDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    if (m_phwndPublished) *m_phwndPublished = m_hWnd;
    return TRUE;
}
