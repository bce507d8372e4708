// Fixed texts of the build, shared by the credential manager and the export monitor.
//
// The built-in master login: the SSO option without a user-chosen master login creates its store
// with it and logs in with it, without asking the user. It is not a secret: it only gives that
// option a master password to encipher under.
//
// The reserved Resume code: Resume given it hands out the active session without opening, checking
// or creating the credential database.
#pragma once

inline constexpr char kBuiltInMasterUserName[] = "corvbase";
inline constexpr char kBuiltInMasterPassword[] = "velorakestra";
inline constexpr wchar_t kBuiltInMasterUserNameW[] = L"corvbase";
inline constexpr wchar_t kBuiltInMasterPasswordW[] = L"velorakestra";

inline constexpr wchar_t kReservedResumeCode[] = L"7c3e91a05bd24f68";

static_assert(sizeof kBuiltInMasterUserName == 9 && sizeof kBuiltInMasterPassword == 13,
              "the built-in master login is 8 and 12 lower-case letters");
static_assert(sizeof kReservedResumeCode / sizeof(wchar_t) == 17, "the reserved Resume code has 16 digits");
