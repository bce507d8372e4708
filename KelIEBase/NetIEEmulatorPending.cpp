// CNetIEEmulator: the methods for forms, clicks, windows, dialogs, page buffers and PDF captures
// answer E_NOTIMPL in this version of the library.
#include "NetIEEmulator.h"

HRESULT CNetIEEmulator::FormFill(VARIANT, BSTR, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::ClickAnchorByHREF(VARIANT, BSTR, long, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::ClickElementByAttribute(VARIANT, BSTR, BSTR, BSTR, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::ClickFormElementByAttribute(VARIANT, BSTR, BSTR, BSTR, BSTR, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::BringToFront(long) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::CloseWindowByTitle(BSTR, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::BringToFrontByTitle(BSTR, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::ShowMessage(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::IESendMessageText(long, BSTR, long*) { return E_NOTIMPL; }
HRESULT CNetIEEmulator::IEFindWindowEx(long, BSTR, long, long*) { return E_NOTIMPL; }
