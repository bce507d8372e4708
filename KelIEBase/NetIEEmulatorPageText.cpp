// CNetIEEmulator: the page sources of documents, with or without their frames, and the move of
// the browser's PDF capture.
#include "NetIEEmulator.h"

#include <exdisp.h>

#include <string>

#include "AnsiText.h"
#include "CatchAtBoundary.h"
#include "PDFCapture.h"
#include "PageSource.h"

// ReadFrameBuffer leaves the output empty when there is no document, so this always succeeds once
// the pointer is present.
HRESULT CNetIEEmulator::FrameBuffer(VARIANT varFrameID, BSTR* outstr) {
    return CatchAtComBoundary("CNetIEEmulator::FrameBuffer", [&]() -> HRESULT {
        if (!outstr) return E_POINTER;
        ReadFrameBuffer(&varFrameID, outstr);
        return S_OK;
    });
}

// A browser with no document gives its HRESULT back with a null buffer. A document that is not an
// IHTMLDocument2 is reported as E_OUTOFMEMORY.
HRESULT CNetIEEmulator::GetIEBOPageBuffer(IUnknown* pbrowserinterface, BSTR* outbuffer) {
    return CatchAtComBoundary("CNetIEEmulator::GetIEBOPageBuffer", [&]() -> HRESULT {
        if (!outbuffer) return E_POINTER;
        *outbuffer = nullptr;
        if (!pbrowserinterface) return E_POINTER;
        ATL::CComQIPtr<IWebBrowser2> browser(pbrowserinterface);
        if (!browser) return E_INVALIDARG;
        ATL::CComPtr<IDispatch> disp;
        HRESULT hr = browser->get_Document(&disp);
        if (FAILED(hr) || !disp) return hr;
        ATL::CComQIPtr<IHTMLDocument2> doc(disp);
        if (!doc) return E_OUTOFMEMORY;
        return ReadPageSource(doc, outbuffer);
    });
}

HRESULT CNetIEEmulator::GetDocPageBuffer(IUnknown* pdoc2, BSTR* outbuffer) {
    return CatchAtComBoundary("CNetIEEmulator::GetDocPageBuffer", [&]() -> HRESULT {
        if (!outbuffer) return E_POINTER;
        *outbuffer = nullptr;
        ATL::CComQIPtr<IHTMLDocument2> doc(pdoc2);
        if (!doc) return E_POINTER;
        return ReadPageSource(doc, outbuffer);
    });
}

// The 8-bit page source is copied into the BSTR unconverted, so its length is in bytes. Example: a
// 10-character source gives a BSTR of byte length 10 (5 wide characters). An empty source is
// reported as E_OUTOFMEMORY.
HRESULT CNetIEEmulator::GetDocPageBufferWithFrames(IUnknown* pUnkDoc2, BSTR* pbstrOutBuffer) {
    return CatchAtComBoundary("CNetIEEmulator::GetDocPageBufferWithFrames", [&]() -> HRESULT {
        if (!pbstrOutBuffer) return E_POINTER;
        *pbstrOutBuffer = nullptr;
        ATL::CComQIPtr<IHTMLDocument2> doc(pUnkDoc2);
        if (!doc) return E_OUTOFMEMORY;
        std::string buffer;
        AppendPageSourceWithFrames(doc, &buffer);
        if (buffer.empty()) return E_OUTOFMEMORY;
        *pbstrOutBuffer = SysAllocStringByteLen(buffer.data(), static_cast<UINT>(buffer.size()));
        return *pbstrOutBuffer ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CNetIEEmulator::PDFSaveToFile(BSTR filename, long /*dialogDelayMSecs*/, long /*overwrite*/, long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::PDFSaveToFile", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = kCaptureMissing;
        CStringA target;
        if (!ToThreadAnsi(filename, &target) || target.IsEmpty()) return E_INVALIDARG;
        // Without a known IE window the thread id is 0; what that means is left to MovePDFCapture.
        // The delay and overwrite arguments are not used.
        const DWORD threadId = m_hwndIE ? GetWindowThreadProcessId(m_hwndIE, nullptr) : 0;
        return MovePDFCapture(threadId, target, plStatus);
    });
}
