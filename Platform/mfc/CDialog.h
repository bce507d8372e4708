// A dialog from a template of the program's resources. DoModal runs it modally; the dialog's
// messages go through the object's message map first. IDOK and IDCANCEL end it through OnOK
// and OnCancel.
#pragma once

#include "CWnd.h"

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr) noexcept;
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr) noexcept;

    // The button that ended the dialog, or -1 when it could not be shown.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    LPCTSTR m_lpszTemplateName;
    CWnd* m_pParentWnd;

protected:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};
