// CNetIEEmulator: the methods for dialogs, page buffers and PDF captures answer E_NOTIMPL in this
// version of the library.
#include "NetIEEmulator.h"

HRESULT CNetIEEmulator::FrameBuffer(VARIANT, BSTR*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::GetIEBOPageBuffer(IUnknown*, BSTR*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::DoBasicAuthorizationPopup(long, BSTR, BSTR, BSTR, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::CloseChildDialogByButton(BSTR, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::PDFSaveToFile(BSTR, long, long, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::CloseChildDialogByButtonAsync(BSTR, long, long, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::GetDocPageBuffer(IUnknown*, BSTR*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::GetDocPageBufferWithFrames(IUnknown*, BSTR*) { return E_NOTIMPL; }
