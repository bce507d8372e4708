// The window shown while a download is slow ("Corvanelink Download", dialog 768): the host,
// the progress, Retry and Cancel. Modeless, without an owner, created hidden on a thread of its
// own (CBSCTimeout's); the downloading thread reads the button flags.
#pragma once

#include <windows.h>

#include <atomic>

#include <atlbase.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "DownloadDialogIds.h"

class CDownloadProgressDlg : public CDialogImpl<CDownloadProgressDlg> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<CDownloadProgressDlg>; }
    enum { IDD = IDD_DOWNLOAD_PROGRESS };
    // The window thread's quit codes.
    enum { QUIT_CLOSED = 1, QUIT_CANCEL = 3, QUIT_RETRY = 4 };

    CDownloadProgressDlg() noexcept;

    BEGIN_MSG_MAP(CDownloadProgressDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_HANDLER(IDRETRY, BN_CLICKED, OnRetry)
        COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
    END_MSG_MAP()

    // Ends the window's thread, telling it which button (if any) closed the window.
    void OnFinalMessage(HWND hWnd) override;

    // The host named in the window's text; set before the window is created.
    void SetHostName(const char* pszHost) noexcept;
    void ClearButtons() noexcept;
    bool RetryPressed() const noexcept { return m_bRetry; }
    bool CancelPressed() const noexcept { return m_bCancel; }

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnRetry(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

    // Written by the window's thread, read by the downloading thread.
    std::atomic<bool> m_bCancel;
    std::atomic<bool> m_bRetry;
    char m_szHost[257];
    int m_nProgressMax;
    int m_nProgress;
};
