/*
 * Loads the installation's data key from the machine-wide setting, falling back to the built-in
 * default when the setting is absent or empty.
 */
#include "InstallationDataKey.h"

#include <string.h>

#include "HexText.h"
#include "RzUtils.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;

}  // namespace

HRESULT ReadInstallationDataKey(BYTE (&key)[kDataKeySize]) {
    CStringA text;
    if (GetCorvRegStringValue(kDataKeyValueName, &text, CORVREG_MACHINE_ONLY) != ERROR_SUCCESS || text.IsEmpty()) {
        memcpy(key, kDefaultDataKey, kDataKeySize);
        return S_OK;
    }
    // The length is checked first, so HexToBytes runs only on exactly 64 characters; any non-digit
    // among them rejects the key.
    bool wellFormed = text.GetLength() == 2 * kDataKeySize && HexToBytes(text);
    if (wellFormed) memcpy(key, text.GetString(), kDataKeySize);
    // The decoded key bytes left in the text buffer are zeroed whether or not the key was
    // accepted.
    SecureZeroMemory(text.GetBuffer(), static_cast<size_t>(text.GetLength()));
    if (!wellFormed) {
        SecureZeroMemory(key, kDataKeySize);
        RzUtilsLog(kLogFailure, "The setting %s is not %d hexadecimal digits", kDataKeyValueName, 2 * kDataKeySize);
        return E_FAIL;
    }
    return S_OK;
}
