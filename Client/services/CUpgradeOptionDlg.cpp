/*
 * Implements the update-offer dialog. OnInitDialog selects "yes", hides the decline controls for
 * the SSO product, and colours the release-notes link with the browser's link colour. ReadChoice
 * records the checked radio button in m_choice on every click, and GetChoice reports it after the
 * dialog ends. A click on the link recolours it with the visited colour and opens ReleaseNotesURL
 * through the shell.
 */
#include "CUpgradeOptionDlg.h"

#include <shellapi.h>
#include <stdio.h>

#include "ClientConfig.h"
#include "CorvCliResource.h"
#include "RzUtils.h"

namespace {

const char kBrowserSettingsKey[] = "Software\\Microsoft\\Internet Explorer\\Settings";

// A browser link colour ("Anchor Color", "Anchor Color Visited"): three numbers 0-255 separated
// by commas. fallback when the value is missing or not such a text.
COLORREF BrowserLinkColour(const char* pszValue, COLORREF fallback) {
    char text[64] = {};
    // One byte less than the zeroed buffer, so the text read always keeps a terminating null.
    DWORD cb = sizeof text - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, kBrowserSettingsKey, pszValue, RRF_RT_REG_SZ, nullptr, text, &cb) !=
        ERROR_SUCCESS)
        return fallback;
    unsigned int red = 0, green = 0, blue = 0;
    char rest = 0;
    // The trailing %c catches extra text. "0,0,255" converts three fields and is used, while
    // "0,0,255x" converts four and falls back. A value over 255 also falls back.
    if (sscanf(text, "%u , %u , %u %c", &red, &green, &blue, &rest) != 3 || red > 255 || green > 255 || blue > 255)
        return fallback;
    return RGB(red, green, blue);
}

}  // namespace

CUpgradeOptionDlg::CUpgradeOptionDlg(bool bSSOProduct, const char* pszLatestVersion)
    : m_bSSOProduct(bSSOProduct), m_strLatestVersion(pszLatestVersion ? pszLatestVersion : "") {}

CStringA CUpgradeOptionDlg::ReleaseNotesURL(const char* pszLatestVersion) {
    CStringA url;
    RzUtilsGetCorvServerURL(&url);
    url += CLIENT_CONFIG_FOLDER "ReleaseNotes.html";
    // A version for which ParseVersionNumber returns 0 gets no anchor, and the notes open at their
    // top.
    if (pszLatestVersion && ParseVersionNumber(pszLatestVersion) != 0) {
        url += "#";
        url += pszLatestVersion;
    }
    return url;
}

LRESULT CUpgradeOptionDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CheckRadioButton(IDC_UPGRADE_YES, IDC_UPGRADE_NO, IDC_UPGRADE_YES);
    // Kept in step with the radio button checked above, so GetChoice is correct even if the user
    // never clicks.
    m_choice = CHOICE_YES;
    if (m_bSSOProduct) {
        CStringA product, update;
        product.LoadString(_AtlBaseModule.GetResourceInstance(), IDS_SSO_PRODUCT_NAME);
        update.LoadString(_AtlBaseModule.GetResourceInstance(), IDS_UPDATE);
        SetWindowText(product + " " + update);
        ::ShowWindow(GetDlgItem(IDC_UPGRADE_NOTE), SW_HIDE);
        ::ShowWindow(GetDlgItem(IDC_UPGRADE_NO_TEXT), SW_HIDE);
        ::ShowWindow(GetDlgItem(IDC_UPGRADE_NO), SW_HIDE);
        ::EnableWindow(GetDlgItem(IDC_UPGRADE_NO), FALSE);
    }
    // Gives the rich edit control the dialog's button-face background.
    SendDlgItemMessage(IDC_RELEASE_NOTES_LINK, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
    ColourLink(BrowserLinkColour("Anchor Color", RGB(0, 0, 255)));
    // Without ENM_LINK in the event mask, the control sends no EN_LINK notifications and
    // OnLinkNotify never runs.
    SendDlgItemMessage(IDC_RELEASE_NOTES_LINK, EM_SETEVENTMASK, 0, ENM_LINK);
    return TRUE;
}

void CUpgradeOptionDlg::ColourLink(COLORREF colour) {
    CHARFORMAT2A format = {};
    format.cbSize = sizeof format;
    // The mask names the members that apply. Colour, link and underline are set over the whole
    // text (SCF_ALL).
    format.dwMask = CFM_LINK | CFM_UNDERLINE | CFM_UNDERLINETYPE | CFM_COLOR;
    format.dwEffects = CFE_LINK | CFE_UNDERLINE;
    format.bUnderlineType = CFU_UNDERLINE;
    format.crTextColor = colour;
    SendDlgItemMessage(IDC_RELEASE_NOTES_LINK, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

LRESULT CUpgradeOptionDlg::ReadChoice(WORD, WORD, HWND, BOOL&) {
    if (IsDlgButtonChecked(IDC_UPGRADE_YES) == BST_CHECKED)
        m_choice = CHOICE_YES;
    else if (IsDlgButtonChecked(IDC_UPGRADE_LATER) == BST_CHECKED)
        m_choice = CHOICE_LATER;
    else
        m_choice = CHOICE_NO;
    return 0;
}

LRESULT CUpgradeOptionDlg::OnLinkNotify(int, LPNMHDR pnmh, BOOL&) {
    const ENLINK* link = reinterpret_cast<const ENLINK*>(pnmh);
    // EN_LINK also arrives for mouse moves and other messages. Only a left click or double click
    // opens the notes.
    if (link->msg != WM_LBUTTONDOWN && link->msg != WM_LBUTTONDBLCLK) return 0;
    ColourLink(BrowserLinkColour("Anchor Color Visited", RGB(128, 0, 128)));
    ::RedrawWindow(GetDlgItem(IDC_RELEASE_NOTES_LINK), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    CStringA url = ReleaseNotesURL(m_strLatestVersion);
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;  // an unassociated scheme would otherwise wait on a box
    info.hwnd = m_hWnd;
    info.lpVerb = "open";
    info.lpFile = url;
    info.nShow = SW_SHOWNORMAL;
    // A failure is only logged, and the dialog stays open.
    if (!ShellExecuteExA(&info))
        RzUtilsLogError(GetLastError(), 0x100, "CUpgradeOptionDlg::OnLinkNotify ShellExecuteEx()");
    return 0;
}
