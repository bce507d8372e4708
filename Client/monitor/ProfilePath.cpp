/*
 * Splits paths into components and decides whether one lies below the own profile's parent folder
 * but outside the own profile. For own profile "C:\Users\bob", "C:\Users\alice\x" gives true.
 * "C:\Users" itself gives false, because it is not strictly below the profiles folder.
 */
#include "ProfilePath.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Components(const char* pszPath) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = pszPath ? pszPath : ""; ; ++p) {
        if (*p == 0 || *p == '\\' || *p == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*p == 0) break;
            continue;
        }
        // A double-byte character's trail byte joins the component, so a trail byte equal to "\"
        // is not taken for a separator.
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) part += *p++;
        part += *p;
    }
    return parts;
}

bool SameComponent(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

// True when path begins with all of folder's components (and, when bStrictlyBelow, has more).
bool Within(const std::vector<std::string>& path, const std::vector<std::string>& folder, bool bStrictlyBelow) {
    // An empty folder contains nothing; strictly below needs at least one component more than the
    // folder.
    if (folder.empty() || path.size() < folder.size() + (bStrictlyBelow ? 1 : 0)) return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (!SameComponent(path[i], folder[i])) return false;
    return true;
}

}  // namespace

bool IsInOtherUsersProfile(const char* pszPath, const char* pszOwnProfile) {
    std::vector<std::string> path = Components(pszPath), profile = Components(pszOwnProfile);
    // A profile such as "C:" has no parent, so there is no profiles folder to be below.
    if (profile.size() < 2) return false;
    std::vector<std::string> profiles(profile.begin(), profile.end() - 1);
    return Within(path, profiles, true) && !Within(path, profile, false);
}
