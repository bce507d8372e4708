/*
 * Tells user site keys apart from reserved ones and matches keys for GetSites. Both the key and
 * the match value are lower-cased, so matching ignores case.
 */
#include "SiteKeys.h"

#include <string.h>

#include "RecordBuffer.h"

bool IsUserSiteKey(const CStringA& key) {
    return !key.IsEmpty() && !RecordKeysMatch(key, kMasterRecordKey) && !RecordKeysMatch(key, kSampleInvalidSiteKey);
}

SiteKeyMatch::SiteKeyMatch(const CStringA& matchValue, long matchType) : m_value(matchValue), m_type(matchType) {
    m_value.MakeLower();
    // Forcing SSOMATCH_ANY here makes an empty value match every key, even under an unknown type.
    if (m_value.IsEmpty()) m_type = SSOMATCH_ANY;
}

bool SiteKeyMatch::Matches(const CStringA& key) const {
    CStringA lower(key);
    lower.MakeLower();
    switch (m_type) {
        case SSOMATCH_ANY:
            return true;
        case SSOMATCH_PREFIX:
            return strncmp(lower, m_value, static_cast<size_t>(m_value.GetLength())) == 0;
        case SSOMATCH_CONTAINS:
            return lower.Find(m_value) >= 0;
        default:
            return false;
    }
}
