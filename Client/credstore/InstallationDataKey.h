// Where the installation keeps the data key of EncryptData and DecryptData: the machine-wide
// configuration value "DataKey" (HKEY_LOCAL_MACHINE, configuration key, REG_SZ), 64 hexadecimal
// digits for the 32 key bytes. Without the value (or with an empty one) the built-in default
// kDefaultDataKey applies. Every client that must read the same data needs the same value.
#pragma once

#include <windows.h>

#include "DataKeyCipher.h"

// The configuration value's name.
inline constexpr char kDataKeyValueName[] = "DataKey";

// S_OK with the key; E_FAIL (logged, key zeroed) when the value is present but is not 64
// hexadecimal digits: a key other than the one configured must never encipher data.
HRESULT ReadInstallationDataKey(BYTE (&key)[kDataKeySize]);
