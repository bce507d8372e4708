// The template of a single-document program: one document, in one frame with one view.
#pragma once

#include "CDocTemplate.h"

class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                       CRuntimeClass* pViewClass) noexcept;
    ~CSingleDocTemplate() override;

    // Makes the document, then its frame (the application's main window when there is none
    // yet) and shows it. The document, or null.
    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;
    CDocument* GetOnlyDocument() const noexcept { return m_pOnlyDoc; }

protected:
    CDocument* m_pOnlyDoc = nullptr;
};
