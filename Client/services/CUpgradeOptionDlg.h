// The update offer (dialog 201, "Corvanelink Update"): install now, be reminded tomorrow, or
// decline automatic updates for good; a link opens the release notes of the new version. In the
// SSO product's variant the decline option and its notes are hidden.
#pragma once

#include <windows.h>
#include <richedit.h>

#include <atlbase.h>
#include <atlstr.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "UpdateDialogIds.h"

class CUpgradeOptionDlg : public CSimpleDialog<IDD_UPGRADE_OPTION, TRUE> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<CUpgradeOptionDlg>; }
    enum Choice { CHOICE_YES = 0, CHOICE_LATER = 1, CHOICE_NO = 2 };

    // pszLatestVersion: the version offered (for the release notes' anchor), may be empty.
    CUpgradeOptionDlg(bool bSSOProduct, const char* pszLatestVersion);

    BEGIN_MSG_MAP(CUpgradeOptionDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_UPGRADE_YES, BN_CLICKED, ReadChoice)
    COMMAND_HANDLER(IDC_UPGRADE_LATER, BN_CLICKED, ReadChoice)
    COMMAND_HANDLER(IDC_UPGRADE_NO, BN_CLICKED, ReadChoice)
    NOTIFY_HANDLER(IDC_RELEASE_NOTES_LINK, EN_LINK, OnLinkNotify)
    END_MSG_MAP()

    Choice GetChoice() const { return m_choice; }

    // The release notes' address: the service's base URL + "/Corvanelink/Client/ReleaseNotes.html",
    // with "#" and the version when it is a version number.
    static CStringA ReleaseNotesURL(const char* pszLatestVersion);

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT ReadChoice(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnLinkNotify(int idCtrl, LPNMHDR pnmh, BOOL& bHandled);
    void ColourLink(COLORREF colour);

    bool m_bSSOProduct;
    CStringA m_strLatestVersion;
    Choice m_choice = CHOICE_YES;
};
