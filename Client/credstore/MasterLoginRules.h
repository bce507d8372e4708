// The rules for master user names and passwords. Lengths are counted in bytes of the text in the
// thread's ANSI code page. A password is strong when it holds at least one letter, one digit and
// one punctuation character; each character is classified by its lead byte with the multibyte
// character classes of the current locale and counts for the first of the three classes it is in.
#pragma once

#include <windows.h>

#include <atlstr.h>

const int kMinMasterUserNameLength = 2;
const int kMinMasterPasswordLength = 8;
const int kMaxMasterLoginLength = 30;

// ValidateMasterLogin's codes: the rule of the database-creation dialog.
enum MasterLoginCode {
    kMasterLoginOk = 0,
    kMasterNameTooShort = 1,
    kMasterNameTooLong = 2,
    kMasterPasswordTooShort = 3,
    kMasterPasswordTooLong = 4,
    kMasterPasswordTooSimple = 5,
    kMasterConfirmationDiffers = 6,
};

bool IsStrongPassword(const CStringA& password);

// The first broken rule in the order name too short, password too short, name too long, password
// too long, password not strong; then a confirmation that differs from the password (byte for
// byte) gives kMasterConfirmationDiffers whatever the code was.
int ValidateMasterLogin(const CStringA& userName, const CStringA& password, const CStringA& confirmation);

// S_OK, SSOERR_PWD_TOO_SHORT (shorter than 8) or SSOERR_PWD_TOO_SIMPLE (not strong).
HRESULT CheckPasswordStrength(const CStringA& password);
