// Arbitrary text enciphered under the installation's data key, in the Base64 form of the
// enciphered value. The data key is 32 bytes, of which bytes 0 to 15 are the two DES keys and
// bytes 16 to 31 are not used; it is not derived from any key text. Every client that reads the
// same data must use the same key.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlstr.h>

#include "TripleDes.h"

const int kDataKeySize = 32;

// The installation's data key when its machine-wide setting is absent. The setting, which takes
// precedence, is read by the credential manager; this is its built-in default value.
extern const BYTE kDefaultDataKey[kDataKeySize];

// Set up the data key into the two schedules (they keep it afterwards), then encipher or decipher.
// E_FAIL for a weak data key, a malformed enciphered text, or an encoder without memory.
HRESULT EncryptDataWithKey(const BYTE* dataKey, const CStringA& clearText, DesKeySchedule& k1,
                           DesKeySchedule& k2, CStringA& encrypted);
HRESULT DecryptDataWithKey(const BYTE* dataKey, const CStringA& encrypted, DesKeySchedule& k1,
                           DesKeySchedule& k2, CStringA& clearText);

// The same on BSTRs, converted through the thread's ANSI code page with their full length (zero
// characters inside are kept). The out value is set to null first; E_POINTER for a null clear text
// (encryption) or out pointer; E_OUTOFMEMORY when the result BSTR cannot be made.
HRESULT EncryptDataText(const BYTE* dataKey, BSTR clearData, BSTR* encryptedData, DesKeySchedule& k1,
                        DesKeySchedule& k2);
HRESULT DecryptDataText(const BYTE* dataKey, BSTR encryptedData, BSTR* clearData, DesKeySchedule& k1,
                        DesKeySchedule& k2);
