/*
 * Keeps the one document of a single-document program in m_pOnlyDoc. AddDocument sets it, and
 * RemoveDocument clears it only for that same document. OpenDocumentFile reuses that document when
 * there is one; otherwise it makes the document and its frame. It then fills the document from a
 * file or as a new one. Only a frame made by that call may become the main window, and only it
 * gets the initial update. The destructor deletes any document still held.
 */
#include "CSingleDocTemplate.h"

#include "AfxGlobals.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CWinApp.h"

IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass) noexcept
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    // A document still open at the end (no frame ever closed it) goes with its template.
    if (m_pOnlyDoc) {
        // Both pointers are cleared before the delete, so the document no longer refers to this
        // template while it is torn down.
        CDocument* pDoc = m_pOnlyDoc;
        m_pOnlyDoc = nullptr;
        pDoc->m_pDocTemplate = nullptr;
        delete pDoc;
    }
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
    // One document: a second open reuses it.
    CDocument* pDoc = m_pOnlyDoc;
    CFrameWnd* pFrame = nullptr;
    bool bCreated = false;
    if (!pDoc) {
        pDoc = CreateNewDocument();
        if (!pDoc) return nullptr;
        bCreated = true;
        pDoc->m_bAutoDelete = FALSE;  // not deleted while its frame is being made
        pFrame = CreateNewFrame(pDoc, nullptr);
        pDoc->m_bAutoDelete = TRUE;
        if (!pFrame) {
            delete pDoc;
            return nullptr;
        }
    }
    if (!lpszPathName) {
        SetDefaultTitle(pDoc);
        if (!pDoc->OnNewDocument()) {
            // Only a frame made by this call is destroyed on failure; a reused document keeps its
            // frame.
            if (bCreated && pFrame && pFrame->m_hWnd) pFrame->DestroyWindow();
            return nullptr;
        }
    } else if (!pDoc->OnOpenDocument(lpszPathName)) {
        if (bCreated && pFrame && pFrame->m_hWnd) pFrame->DestroyWindow();
        return nullptr;
    }
    if (bCreated) {
        CWinApp* pApp = AfxGetApp();
        if (pApp && !pApp->m_pMainWnd) pApp->m_pMainWnd = pFrame;
        InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    }
    return pDoc;
}
