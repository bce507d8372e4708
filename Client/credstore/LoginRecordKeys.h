// The store records of the local login: the master record (the master user name and password,
// each enciphered with the master password), the time of the last successful login and the time
// at which the last lockout began (both in clear).
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "RecordBuffer.h"

inline constexpr char kMasterRecordKey[] = "ZEPMasterKey";
inline constexpr char kLastLoginRecordKey[] = "LastLoginKey";
inline constexpr char kLockoutRecordKey[] = "LockoutKey";

// The fixed fields of the two time records; the time is their comment.
inline constexpr char kLastLoginUser[] = "lastLoginUser";
inline constexpr char kLockoutUser[] = "lockoutuser";
inline constexpr char kTimeRecordPassword[] = "none";

// Whether the key names one of the three records (the same record: trimmed, without regard to
// case). A key that only contains one of the names, such as "xLastLoginKey", is a site's.
inline bool IsLoginRecordKey(const CStringA& key) {
    return RecordKeysMatch(key, kMasterRecordKey) || RecordKeysMatch(key, kLastLoginRecordKey) ||
           RecordKeysMatch(key, kLockoutRecordKey);
}
