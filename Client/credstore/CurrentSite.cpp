#include "CurrentSite.h"

#include <objbase.h>

#include <atomic>

#include "SecretText.h"

namespace {

// Handles are a bijection of a process-wide counter (multiplying by an odd number and adding a
// constant are both one-to-one modulo 2^32), offset by a value drawn once per process: no two
// objects of the process share a handle, and handles of other processes are unpredictable.
unsigned long ProcessHandleBase() {
    static const unsigned long base = [] {
        GUID guid = {};
        if (SUCCEEDED(CoCreateGuid(&guid))) return static_cast<unsigned long>(guid.Data1);
        return static_cast<unsigned long>(GetTickCount() ^ (GetCurrentProcessId() << 16));
    }();
    return base;
}

long NextHandle() {
    static std::atomic<unsigned long> counter{0};
    for (;;) {
        unsigned long n = counter.fetch_add(1) + 1;
        unsigned long handle = ((n * 0x9E3779B1UL) + ProcessHandleBase()) & 0xFFFFFFFFUL;
        if (handle != 0) return static_cast<long>(handle);
    }
}

}  // namespace

CurrentSite::CurrentSite() : m_localHandle(NextHandle()), m_carrierHandle(NextHandle()) {}

void CurrentSite::SetRecord(const CStringA& siteKey, const CStringA& record, LONG session) {
    Clear();
    m_siteKey = siteKey;
    m_record = record;
    m_session = session;
}

void CurrentSite::SetCarrier(const CStringA& siteKey, const CStringA (&values)[kSiteFieldCount], LONG session) {
    Clear();
    m_siteKey = siteKey;
    for (int i = 0; i < kSiteFieldCount; ++i) m_carrier[i] = values[i];
    m_session = session;
}

void CurrentSite::ReplaceRecord(const CStringA& record, LONG session) {
    WipeText(m_record);
    m_record = record;
    m_session = session;
}

void CurrentSite::Clear() {
    WipeText(m_siteKey);
    WipeText(m_record);
    for (CStringA& value : m_carrier) WipeText(value);
    m_session = 0;
}
