/*
 * Ties a document class, a frame class and a view class to one resource id, which names the
 * frame's resources and the string of document descriptions. CreateNewDocument makes a document
 * through its runtime class and links it back to the template. CreateNewFrame makes a frame and
 * loads it, passing a CCreateContext so the frame can create the view for that document.
 * InitialUpdateFrame then hands the frame its first update.
 */
#include "CDocTemplate.h"

#include "AfxGlobals.h"
#include "CCreateContext.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CView.h"
#include "afxres.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass) noexcept
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {}

void CDocTemplate::LoadTemplate() {
    // The string is loaded only once; a later call keeps what is already there.
    if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
}

BOOL CDocTemplate::GetDocString(CString& rString, enum DocStringIndex index) const {
    // GetDocString depends on LoadTemplate having run, because otherwise the string is empty.
    return AfxExtractSubString(rString, m_strDocStrings, static_cast<int>(index));
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass) return nullptr;
    CObject* pObject = m_pDocClass->CreateObject();
    // An object of the wrong class is deleted, and null is returned.
    CDocument* pDoc = pObject && pObject->IsKindOf(RUNTIME_CLASS(CDocument)) ? static_cast<CDocument*>(pObject) : nullptr;
    if (!pDoc) {
        delete pObject;
        return nullptr;
    }
    AddDocument(pDoc);
    return pDoc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
    // The context carries the document, the view class and this template down to the view's
    // creation.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!m_pFrameClass) return nullptr;
    CObject* pObject = m_pFrameClass->CreateObject();
    if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
        delete pObject;
        return nullptr;
    }
    CFrameWnd* pFrame = static_cast<CFrameWnd*>(pObject);
    // A frame that fails deletes itself (PostNcDestroy).
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// Only the back pointer is set; the template keeps no list of its documents.
void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString strDocName;
    // The fallback goes from the document's name in the strings, to the AFX_IDS_UNTITLED resource,
    // to the literal "Untitled".
    if (!GetDocString(strDocName, docName) || strDocName.IsEmpty()) {
        if (!strDocName.LoadString(AFX_IDS_UNTITLED)) strDocName = "Untitled";
    }
    pDocument->SetTitle(strDocName);
}
