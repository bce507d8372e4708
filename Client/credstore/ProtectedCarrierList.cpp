/*
 * Keeps the carrier list in the session mapping encrypted with CryptProtectMemory (same logon),
 * padded to 16-byte blocks. listLength holds the plain length, from which the padded size is
 * derived again on reading. Secret copies live in buffers that are zeroed on destruction.
 */
#include "ProtectedCarrierList.h"

#include <dpapi.h>
#include <string.h>

#include <memory>
#include <new>

#include "CredentialListText.h"

#ifndef CRYPTPROTECTMEMORY_SAME_LOGON
#define CRYPTPROTECTMEMORY_SAME_LOGON 0x02
#endif

namespace {

// CryptProtectMemory takes sizes in multiples of 16 bytes.
const int kBlock = 16;

static_assert(kMaxCredentialListLength % kBlock == 0 &&
                  kMaxCredentialListLength <= static_cast<int>(sizeof(SessionSharedMemory::carrierList)),
              "the protected list fits the carrier-list area");

// 0 stays 0, 16 stays 16, 17 becomes 32.
int Padded(int length) { return (length + kBlock - 1) / kBlock * kBlock; }

// A buffer of secret bytes, zeroed before it is freed.
class WipedBuffer {
public:
    // Size 0 allocates one byte, so get() is non-null. The bytes are zeroed, so padding is 0.
    // get() returns null when allocation fails.
    explicit WipedBuffer(int size) : m_bytes(new (std::nothrow) BYTE[size > 0 ? size : 1]()), m_size(size) {}
    ~WipedBuffer() {
        if (m_bytes) SecureZeroMemory(m_bytes.get(), static_cast<size_t>(m_size));
    }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    BYTE* get() const { return m_bytes.get(); }

private:
    std::unique_ptr<BYTE[]> m_bytes;
    int m_size;
};

}  // namespace

bool StoreCarrierList(SessionSharedMemory* view, const CStringA& list) {
    if (!view) return false;
    // A longer list is cut to kMaxCredentialListLength bytes.
    const int length = list.GetLength() < kMaxCredentialListLength ? list.GetLength() : kMaxCredentialListLength;
    const int padded = Padded(length);
    WipedBuffer buffer(padded);
    if (!buffer.get()) return false;
    if (length > 0) memcpy(buffer.get(), list.GetString(), static_cast<size_t>(length));
    // An empty list skips encryption and is stored with length 0, which ReadCarrierList reports as
    // false.
    if (padded > 0 && !CryptProtectMemory(buffer.get(), static_cast<DWORD>(padded), CRYPTPROTECTMEMORY_SAME_LOGON))
        return false;
    // The view changes only after encryption succeeded, so a failure leaves the previous list in
    // place.
    ClearCarrierList(view);
    if (padded > 0) memcpy(view->carrierList, buffer.get(), static_cast<size_t>(padded));
    view->listLength = static_cast<DWORD>(length);
    return true;
}

bool ReadCarrierList(const SessionSharedMemory* view, CStringA* list) {
    list->Empty();
    if (!view) return false;
    const DWORD stored = view->listLength;
    // A length of 0 or over the maximum gives false with an empty list.
    if (stored == 0 || stored > static_cast<DWORD>(kMaxCredentialListLength)) return false;
    const int length = static_cast<int>(stored);
    const int padded = Padded(length);
    WipedBuffer copy(padded);
    if (!copy.get()) return false;
    // The padded length is at most the maximum, which the static_assert keeps within carrierList.
    memcpy(copy.get(), view->carrierList, static_cast<size_t>(padded));
    if (!CryptUnprotectMemory(copy.get(), static_cast<DWORD>(padded), CRYPTPROTECTMEMORY_SAME_LOGON)) return false;
    *list = CStringA(reinterpret_cast<const char*>(copy.get()), length);
    return true;
}

void ClearCarrierList(SessionSharedMemory* view) {
    if (!view) return;
    view->listLength = 0;
    SecureZeroMemory(view->carrierList, sizeof view->carrierList);
}
