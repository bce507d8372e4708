// The current site of one credential manager object: the site that its site handle names.
//
// SSOGetSiteHandle makes a site current and hands out the object's site handle, which names
// whatever site is current when it is used, not one particular site. Each object has handles of
// its own (one for the local store, one for the downloaded carrier list), so a handle that
// another object issued is refused. A current site belongs to the session it was read in: after
// a log-out, or once another login has replaced the session, the handle names no site until the
// next SSOGetSiteHandle, because the record it read may be enciphered under a master password
// that no longer holds.
#pragma once

#include <windows.h>

#include <atlstr.h>

// The four texts of a site, in the order of its record.
enum class SiteField { UserName = 0, Password = 1, PIN = 2, Comment = 3 };
const int kSiteFieldCount = 4;

class CurrentSite {
public:
    CurrentSite();
    ~CurrentSite() { Clear(); }
    CurrentSite(const CurrentSite&) = delete;
    CurrentSite& operator=(const CurrentSite&) = delete;

    // Non-zero, different from each other and from every other object's in this process.
    long LocalHandle() const { return m_localHandle; }
    long CarrierHandle() const { return m_carrierHandle; }

    // A record of the local store becomes current (its value: the four enciphered fields).
    void SetRecord(const CStringA& siteKey, const CStringA& record, LONG session);
    // A carrier of the downloaded list becomes current, with its four clear texts.
    void SetCarrier(const CStringA& siteKey, const CStringA (&values)[kSiteFieldCount], LONG session);
    // The current site's record, enciphered again (under a new master password), in the session
    // that the new master login opened; the site key stays.
    void ReplaceRecord(const CStringA& record, LONG session);
    // No site is current; the texts are wiped.
    void Clear();

    // A site is current, and it was made current in this session.
    bool IsCurrentIn(LONG session) const { return !m_siteKey.IsEmpty() && session != 0 && m_session == session; }
    // The key given to the SSOGetSiteHandle that made the site current; empty when none is.
    const CStringA& SiteKey() const { return m_siteKey; }
    const CStringA& Record() const { return m_record; }
    const CStringA& CarrierValue(SiteField field) const { return m_carrier[static_cast<int>(field)]; }

private:
    long m_localHandle;
    long m_carrierHandle;
    CStringA m_siteKey;
    CStringA m_record;
    CStringA m_carrier[kSiteFieldCount];
    LONG m_session = 0;
};
