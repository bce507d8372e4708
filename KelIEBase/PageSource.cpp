/*
 * Turns an MSHTML document into the bytes it writes when saved. SaveDocument saves it through
 * IPersistStreamInit into an HGLOBAL-backed stream, then reads the whole stream back into a
 * std::string. ReadPageSource wraps those bytes unchanged in a byte-length BSTR.
 * AppendPageSourceWithFrames appends them to the caller's buffer and recurses into each frame
 * document, fetched by index.
 */
#include "PageSource.h"

#include <atlbase.h>

#include <new>

#include "IELookups.h"

namespace {

// The saved bytes of the document.
HRESULT SaveDocument(IHTMLDocument2* pDoc, std::string* bytes) {
    ATL::CComQIPtr<IPersistStreamInit> persist(pDoc);
    if (!persist) return E_POINTER;
    ATL::CComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(hr)) return hr;
    hr = persist->Save(stream, TRUE);
    if (FAILED(hr)) return hr;
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER size = {};
    // Seeking zero bytes from the end yields the stream's size; sizes above 0x7FFFFFFF are refused
    // so the length fits ULONG and the BSTR's UINT length.
    hr = stream->Seek(zero, STREAM_SEEK_END, &size);
    if (FAILED(hr)) return hr;
    if (size.QuadPart > 0x7FFFFFFF) return E_OUTOFMEMORY;
    const ULONG length = static_cast<ULONG>(size.QuadPart);
    try {
        bytes->assign(length, '\0');
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The seek to the end moved the stream pointer, so it must go back to the start before
    // reading.
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    ULONG read = 0;
    // An empty document skips Read and still returns S_OK.
    hr = length ? stream->Read(&(*bytes)[0], length, &read) : S_OK;
    if (FAILED(hr)) return hr;
    return read == length ? S_OK : E_FAIL;
}

}  // namespace

HRESULT ReadPageSource(IHTMLDocument2* pDoc, BSTR* pbstrSource) {
    *pbstrSource = nullptr;
    std::string bytes;
    HRESULT hr = SaveDocument(pDoc, &bytes);
    if (FAILED(hr)) return hr;
    *pbstrSource = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
    return *pbstrSource ? S_OK : E_OUTOFMEMORY;
}

void AppendPageSourceWithFrames(IHTMLDocument2* pDoc, std::string* buffer) {
    std::string bytes;
    if (SUCCEEDED(SaveDocument(pDoc, &bytes))) {
        try {
            buffer->append(bytes);
        } catch (const std::bad_alloc&) {
            // The buffer stays as it was; this document's bytes are dropped.
        }
    }
    // Each index is tried; a frame whose document cannot be fetched is skipped and the loop goes
    // on with the next.
    const long count = FrameCount(pDoc);
    for (long i = 0; i < count; ++i) {
        ATL::CComVariant index(i);
        ATL::CComPtr<IHTMLDocument2> frameDoc;
        if (SUCCEEDED(GetFrameDocumentById(pDoc, &index, &frameDoc)) && frameDoc)
            AppendPageSourceWithFrames(frameDoc, buffer);
    }
}
