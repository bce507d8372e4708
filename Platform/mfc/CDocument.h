// A document: its title and its views. A document whose last view goes is closed and deleted.
#pragma once

#include <windows.h>
#include <vector>
#include "CCmdTarget.h"
#include "CString.h"

class CDocTemplate;
class CFrameWnd;
class CView;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() noexcept = default;
    ~CDocument() override;

    const CString& GetTitle() const noexcept { return m_strTitle; }
    // Sets the title and refreshes the title of every frame that shows the document.
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const noexcept { return m_strPathName; }
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const noexcept { return m_pDocTemplate; }
    BOOL IsModified() const noexcept { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) noexcept { m_bModified = bModified; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const noexcept { return m_views; }
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);

    // A new document: DeleteContents, not modified. TRUE on success.
    virtual BOOL OnNewDocument();
    // An existing file: DeleteContents, the path becomes the title; this framework reads nothing.
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    // Destroys the document's frames and deletes the document (when m_bAutoDelete).
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    virtual BOOL SaveModified() { return TRUE; }

    // Routes to this document, then its template.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CView*> m_views;
    bool m_bClosing = false;
};
