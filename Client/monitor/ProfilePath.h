// Whether a folder lies in another user's profile: below the profiles folder (the parent of the
// own profile) and not within the own profile. Paths are compared by component ("\" or "/"
// separated, empty components ignored) without regard to case, so "C:\UsersData\x" is not below
// "C:\Users" and "C:\Users\bobby" is not within "C:\Users\bob".
#pragma once

// False when the own profile has no parent folder.
bool IsInOtherUsersProfile(const char* pszPath, const char* pszOwnProfile);
