/*
 * Checks master user names and passwords against the length and strength rules. IsStrongPassword
 * is shared by ValidateMasterLogin, which returns the dialog's codes, and CheckPasswordStrength,
 * which returns HRESULTs.
 */
#include "MasterLoginRules.h"

#include <mbstring.h>

namespace {

// SSOERRORCODE values of the type library (this file is also built without it).
const HRESULT kPasswordTooShort = static_cast<HRESULT>(0x80040009);
const HRESULT kPasswordTooSimple = static_cast<HRESULT>(0x8004000B);

}  // namespace

bool IsStrongPassword(const CStringA& password) {
    bool letter = false, digit = false, punctuation = false;
    const int length = password.GetLength();
    for (int i = 0; i < length; ++i) {
        // Each character is classified by its first byte only.
        const unsigned int lead = static_cast<unsigned char>(password[i]);
        if (_ismbcalpha(lead))
            letter = true;
        else if (_ismbcdigit(lead))
            digit = true;
        else if (_ismbcpunct(lead))
            punctuation = true;
        // A two-byte character counts once. A lead byte in the last position is classified alone.
        if (_ismbblead(lead) && i + 1 < length) ++i;  // the trail byte belongs to this character
    }
    // "abcdefg1!" passes; "abcdefgh1" fails for want of punctuation.
    return letter && digit && punctuation;
}

int ValidateMasterLogin(const CStringA& userName, const CStringA& password, const CStringA& confirmation) {
    int code = kMasterLoginOk;
    if (userName.GetLength() < kMinMasterUserNameLength)
        code = kMasterNameTooShort;
    else if (password.GetLength() < kMinMasterPasswordLength)
        code = kMasterPasswordTooShort;
    else if (userName.GetLength() > kMaxMasterLoginLength)
        code = kMasterNameTooLong;
    else if (password.GetLength() > kMaxMasterLoginLength)
        code = kMasterPasswordTooLong;
    else if (!IsStrongPassword(password))
        code = kMasterPasswordTooSimple;
    // Lengths are compared first, so memcmp reads only within both strings.
    if (confirmation.GetLength() != password.GetLength() ||
        memcmp(confirmation.GetString(), password.GetString(), static_cast<size_t>(password.GetLength())) != 0)
        code = kMasterConfirmationDiffers;
    return code;
}

HRESULT CheckPasswordStrength(const CStringA& password) {
    // Only the minimum length is checked here, not kMaxMasterLoginLength.
    if (password.GetLength() < kMinMasterPasswordLength) return kPasswordTooShort;
    if (!IsStrongPassword(password)) return kPasswordTooSimple;
    return S_OK;
}
