/*
 * Fills the slow-download window with the host and the progress range when it opens, and on Retry
 * or Cancel records that button and destroys the window. Its final message then posts a quit code
 * that tells the window's thread which button, if either, closed it.
 */
#include "CDownloadProgressDlg.h"

#include <commctrl.h>
#include <string.h>

#include <atlstr.h>

CDownloadProgressDlg::CDownloadProgressDlg() noexcept
    : m_bCancel(false), m_bRetry(false), m_szHost(), m_nProgressMax(100), m_nProgress(0) {}

void CDownloadProgressDlg::SetHostName(const char* pszHost) noexcept {
    // The name is emptied first so a null host leaves no earlier name; strncat copies at most 256
    // characters and always terminates.
    m_szHost[0] = '\0';
    if (pszHost) strncat(m_szHost, pszHost, sizeof m_szHost - 1);
}

void CDownloadProgressDlg::ClearButtons() noexcept {
    m_bCancel = false;
    m_bRetry = false;
}

LRESULT CDownloadProgressDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CStringA format;
    if (format.LoadString(_AtlBaseModule.GetResourceInstance(), IDS_DOWNLOAD_SLOW)) {
        CStringA text;
        text.Format(format, m_szHost);
        SetDlgItemText(IDC_DOWNLOAD_MESSAGE, text);
    }
    SendDlgItemMessage(IDC_DOWNLOAD_PROGRESS, PBM_SETRANGE32, 0, m_nProgressMax);
    SendDlgItemMessage(IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, m_nProgress, 0);
    return TRUE;  // the default focus
}

LRESULT CDownloadProgressDlg::OnRetry(WORD, WORD, HWND, BOOL&) {
    m_bRetry = true;
    DestroyWindow();
    return 0;
}

LRESULT CDownloadProgressDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    m_bCancel = true;
    DestroyWindow();
    return 0;
}

void CDownloadProgressDlg::OnFinalMessage(HWND) {
    PostQuitMessage(m_bRetry ? QUIT_RETRY : m_bCancel ? QUIT_CANCEL : QUIT_CLOSED);
}
