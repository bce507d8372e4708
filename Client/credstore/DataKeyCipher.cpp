/*
 * Wraps the enciphered-value code for the installation's data key. Each call first loads the data
 * key into the caller's two schedules, then enciphers or deciphers in the Base64 form. The BSTR
 * functions convert between UTF-16 and ANSI text, call the CStringA functions, and zero their own
 * clear-text copies before returning.
 */
#include "DataKeyCipher.h"

#include "EncipheredValue.h"

const BYTE kDefaultDataKey[kDataKeySize] = {
    0xAA, 0x95, 0xE7, 0xCD, 0x52, 0x4A, 0xB8, 0x73, 0x3F, 0xF2, 0xB1, 0x17, 0x8E, 0x62, 0xDF, 0xDF,
    0x9A, 0x99, 0x1D, 0x65, 0x6E, 0x9F, 0xDB, 0x61, 0x53, 0x6B, 0x56, 0xDC, 0x57, 0x22, 0x68, 0x22,
};

HRESULT EncryptDataWithKey(const BYTE* dataKey, const CStringA& clearText, DesKeySchedule& k1,
                           DesKeySchedule& k2, CStringA& encrypted) {
    // Emptied first, so a weak key or a failed encoding leaves no earlier output in the caller's
    // string.
    encrypted.Empty();
    if (TripleDesSetKey(dataKey, k1, k2) != 0) return E_FAIL;
    encrypted = EncipherValueBase64(clearText, k1, k2);
    // The Base64 form is empty only when its encoder got no buffer, so that case is reported as
    // E_FAIL.
    return encrypted.IsEmpty() ? E_FAIL : S_OK;
}

HRESULT DecryptDataWithKey(const BYTE* dataKey, const CStringA& encrypted, DesKeySchedule& k1,
                           DesKeySchedule& k2, CStringA& clearText) {
    if (TripleDesSetKey(dataKey, k1, k2) != 0) {
        clearText.Empty();
        return E_FAIL;
    }
    // A wrong data key is not detected here; only malformed input fails, and the clear text is
    // then empty.
    return DecipherValueBase64(encrypted, k1, k2, clearText) ? S_OK : E_FAIL;
}

HRESULT EncryptDataText(const BYTE* dataKey, BSTR clearData, BSTR* encryptedData, DesKeySchedule& k1,
                        DesKeySchedule& k2) {
    if (!clearData || !encryptedData) return E_POINTER;
    *encryptedData = nullptr;
    CStringA clearText(clearData, static_cast<int>(SysStringLen(clearData)));
    CStringA encrypted;
    HRESULT hr = EncryptDataWithKey(dataKey, clearText, k1, k2, encrypted);
    // The ANSI copy of the clear text is zeroed whether or not the encryption succeeded.
    SecureZeroMemory(clearText.GetBuffer(), static_cast<size_t>(clearText.GetLength()));
    if (FAILED(hr)) return hr;
    *encryptedData = encrypted.AllocSysString();
    return *encryptedData ? S_OK : E_OUTOFMEMORY;
}

HRESULT DecryptDataText(const BYTE* dataKey, BSTR encryptedData, BSTR* clearData, DesKeySchedule& k1,
                        DesKeySchedule& k2) {
    if (!clearData) return E_POINTER;
    *clearData = nullptr;
    CStringA encrypted(encryptedData, static_cast<int>(SysStringLen(encryptedData)));
    CStringA clearText;
    HRESULT hr = DecryptDataWithKey(dataKey, encrypted, k1, k2, clearText);
    if (SUCCEEDED(hr)) {
        *clearData = clearText.AllocSysString();
        if (!*clearData) hr = E_OUTOFMEMORY;
    }
    // Zeroed after the BSTR copy has been made, on success and on failure alike.
    SecureZeroMemory(clearText.GetBuffer(), static_cast<size_t>(clearText.GetLength()));
    return hr;
}
