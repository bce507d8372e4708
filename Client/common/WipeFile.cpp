// Overwrites a file in place before its owner deletes it.
#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <new>
#include <string.h>

#include "HttpHelpers.h"

namespace {

// A random source without a key container (the default container need not exist).
class CRandomSource {
public:
    // CRYPT_VERIFYCONTEXT needs no key container. If acquiring fails, m_prov stays 0 and Fill
    // reports false.
    CRandomSource() noexcept {
        if (!CryptAcquireContextA(&m_prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) m_prov = 0;
    }
    ~CRandomSource() {
        if (m_prov) CryptReleaseContext(m_prov, 0);
    }
    CRandomSource(const CRandomSource&) = delete;
    CRandomSource& operator=(const CRandomSource&) = delete;

    bool Fill(BYTE* p, DWORD cb) const noexcept { return m_prov && CryptGenRandom(m_prov, cb, p); }

private:
    HCRYPTPROV m_prov = 0;
};

void WritePass(HANDLE hFile, const BYTE* p, DWORD cb) {
    // Each pass rewinds to the start, and a failed seek skips that pass. The results of the write
    // and the flush are not checked.
    if (SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return;
    DWORD written = 0;
    WriteFile(hFile, p, cb, &written, nullptr);
    FlushFileBuffers(hFile);
}

}  // namespace

void WipeFile(HANDLE hFile) {
    DWORD size = GetFileSize(hFile, nullptr);
    // An unreadable size counts as zero, so nothing is written.
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) size = 0;
    if (size == 0) return;
    // One buffer the size of the file is reused for every pass; if it cannot be allocated, the
    // file is left as it is.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer) return;
    static const BYTE kPatterns[] = {0x00, 0xFF, 0xAA, 0x55};
    for (BYTE pattern : kPatterns) {
        memset(buffer.get(), pattern, size);
        WritePass(hFile, buffer.get(), size);
    }
    // Four fixed-pattern passes come first, then one random pass, which is skipped when no random
    // source can be had. The file pointer ends at the file's size.
    if (CRandomSource().Fill(buffer.get(), size)) WritePass(hFile, buffer.get(), size);
}
