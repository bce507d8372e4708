/*
 * Gives a document its title, its path and its list of views, and lets it close itself. Views join
 * and leave through AddView and RemoveView, which also set each view's back-pointer. SetTitle and
 * SetPathName push the new title to every frame that shows a view. OnCloseDocument destroys those
 * frames and then, when m_bAutoDelete is set, deletes the document. m_bClosing keeps RemoveView
 * from starting a second close while that is under way. Commands the document does not handle go
 * on to its template.
 */
#include "CDocument.h"

#include <algorithm>
#include "CDocTemplate.h"
#include "CFrameWnd.h"
#include "CView.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
END_MESSAGE_MAP()

CDocument::~CDocument() {
    // Views may outlive the document, so their back-pointers are cleared before the document goes.
    for (CView* pView : m_views) pView->m_pDocument = nullptr;
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
    // A null title is stored as an empty string.
    m_strTitle = lpszTitle ? lpszTitle : "";
    for (CView* pView : m_views) {
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame && pFrame->m_hWnd) pFrame->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL) {
    m_strPathName = lpszPathName ? lpszPathName : "";
    // The title is the text after the last backslash: "C:\docs\a.txt" gives "a.txt", and a path
    // with no backslash is used whole.
    const char* p = strrchr(m_strPathName, '\\');
    SetTitle(p ? p + 1 : m_strPathName.GetString());
}

void CDocument::AddView(CView* pView) {
    // Null and already-listed views are ignored, so a view is never listed twice.
    if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end()) return;
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
    auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end()) return;
    m_views.erase(it);
    pView->m_pDocument = nullptr;
    // During OnCloseDocument, m_bClosing is set, so the views that leave as their frames are
    // destroyed do not close the document again.
    if (m_views.empty() && m_bAutoDelete && !m_bClosing) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    // The loop runs over a copy, so a view may add or remove views from its OnUpdate without
    // upsetting it.
    for (CView* pView : std::vector<CView*>(m_views))
        if (pView != pSender) pView->OnUpdate(pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
    DeleteContents();
    SetPathName(lpszPathName);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    m_bClosing = true;
    // The frames go first (their views leave the document as they are destroyed).
    std::vector<HWND> frames;
    // Window handles are collected rather than frame pointers because a destroyed frame deletes
    // itself, and a frame with several views is listed once.
    for (CView* pView : m_views) {
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame && pFrame->m_hWnd && std::find(frames.begin(), frames.end(), pFrame->m_hWnd) == frames.end())
            frames.push_back(pFrame->m_hWnd);
    }
    // IsWindow skips a frame that an earlier DestroyWindow has already taken down.
    for (HWND hFrame : frames)
        if (::IsWindow(hFrame)) ::DestroyWindow(hFrame);
    DeleteContents();
    // After delete this nothing may touch a member, which is why m_bClosing is reset only on the
    // other branch.
    if (m_bAutoDelete) delete this;
    else m_bClosing = false;
}

// Whether the frame may close rests on SaveModified, which returns TRUE unless overridden.
BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // The template is asked only when the document's own map has no handler.
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
