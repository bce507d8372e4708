#include "PDFCapture.h"

#include "RzUtils.h"

void GetPDFCaptureFileName(unsigned long threadId, CStringA* pstrFileName) {
    if (!pstrFileName) return;
    CStringA folder;
    GetCorvRegStringValue("Software\\ZEP\\PDFDirectory", &folder, CORVREG_MACHINE_ONLY);
    folder.Trim();
    pstrFileName->Format("%s\\Tid%ld.pdf", folder.GetString(), static_cast<long>(threadId));
}

void DeletePDFCapture(unsigned long threadId) {
    CStringA capture;
    GetPDFCaptureFileName(threadId, &capture);
    DeleteFileA(capture);
}
