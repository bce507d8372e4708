// Site keys: which record keys name a carrier site, and how GetSites matches them.
//
// Keys are 8-bit text in the thread's ANSI code page. The store finds a record by its key trimmed
// and without regard to case (RecordBuffer.h), so the reserved keys are recognised the same way:
// " zepmasterkey" names the master record as surely as "ZEPMasterKey" does.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "CorvCli.h"
#include "LoginRecordKeys.h"

// A key kept from ever being a site.
inline constexpr char kSampleInvalidSiteKey[] = "!@SampleInvalidSiteKey";

// Not empty, and neither the master record's key nor the sample invalid key. The login's time
// records ("LastLoginKey", "LockoutKey") pass: they are read like any site.
bool IsUserSiteKey(const CStringA& key);

// The match of GetSites: SSOMATCH_ANY every key, SSOMATCH_PREFIX a key whose lower-cased form
// begins with the lower-cased match value, SSOMATCH_CONTAINS one that contains it; any other type
// matches nothing. An empty match value matches every key.
class SiteKeyMatch {
public:
    SiteKeyMatch(const CStringA& matchValue, long matchType);
    bool Matches(const CStringA& key) const;

private:
    CStringA m_value;  // lower-cased
    long m_type;
};
