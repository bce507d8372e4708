// The login side of the credential manager: the shared session (creation, idle time-out, renewal,
// log-out, Resume), the local master login of the SSO options empty and 'A' (database creation,
// login with its inactivity and failed-login lockout, change of the master login), and the
// records of the login.
#include "CEFS.h"

#include <time.h>
#include <wchar.h>

#include <string>
#include <utility>
#include <vector>

#include "AnsiText.h"
#include "BuiltInLogin.h"
#include "CatchAtBoundary.h"
#include "LoginPrompts.h"
#include "LoginRecordKeys.h"
#include "MasterLoginRules.h"
#include "PathUtils.h"
#include "ProcessState.h"
#include "ProtectedCarrierList.h"
#include "ProtectedLoginText.h"
#include "RzUtils.h"
#include "SecretBstr.h"
#include "SecretText.h"
#include "SiteRecord.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;
const CorvLogLevel kLogProgress = 0x20000001;
const CorvLogLevel kLogDetail = 0x30000001;

const double kSecondsPerDay = 60.0 * 60.0 * 24.0;

long long Now() { return static_cast<long long>(_time64(nullptr)); }

const wchar_t* Printable(BSTR text) { return text ? text : L""; }

// Whether the two BSTRs hold the same characters (NULL and empty alike).
bool SameText(BSTR first, BSTR second) {
    const UINT length = first ? SysStringLen(first) : 0;
    if (length != (second ? SysStringLen(second) : 0)) return false;
    return length == 0 || wmemcmp(first, second, length) == 0;
}

bool SameBytes(const CStringA& first, const CStringA& second) {
    return first.GetLength() == second.GetLength() &&
           memcmp(first.GetString(), second.GetString(), static_cast<size_t>(first.GetLength())) == 0;
}

// A time of a time record: a decimal number, optionally signed, with nothing else but blanks
// around it. Anything else is no time at all.
bool ParseTime(const CStringA& text, long long* time) {
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* digits = p;
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value > 100000000000000000ULL) return false;  // far beyond any time
        value = value * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    if (p == digits) return false;
    while (*p == ' ' || *p == '\t') ++p;
    if (p != text.GetString() + text.GetLength()) return false;
    *time = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    return true;
}

// A new master login's texts in the code page, and the first of the rules that every new master
// login must pass before its own: exact conversion, name length, no blank in the name.
LONG ReadNewMasterLogin(BSTR bstrUserName, BSTR bstrPassword, CStringA* userName, CStringA* password) {
    if (!ToAnsiExactly(bstrUserName, userName) || !ToAnsiExactly(bstrPassword, password))
        return SSOERR_INVALID_VALUE;
    if (userName->GetLength() < kMinMasterUserNameLength) return SSOERR_NAME_TOO_SHORT;
    if (userName->Find(' ') >= 0) return SSOERR_USERNAME_NOSPACES;
    return SSOERR_OK;
}

// Key schedules of one key text, wiped when done.
struct PreparedKey {
    KeyMaterial material;
    DesKeySchedule k1 = {};
    DesKeySchedule k2 = {};
    ~PreparedKey() {
        SecureZeroMemory(&k1, sizeof k1);
        SecureZeroMemory(&k2, sizeof k2);
    }
    bool Prepare(const CStringA& keyText) {
        return PrepareKeyMaterial(keyText, material.bytes, k1, k2) == PrepareKeyResult::Ready;
    }
};

// Re-enciphers the four fields of a site record from one key to another. False when the record or
// one of its fields cannot be read; an empty field stays empty.
bool ReencipherSiteRecord(const CStringA& value, const PreparedKey& from, const PreparedKey& to, CStringA* result) {
    CStringA fields[4];
    if (!ParseSiteRecord(value, fields[0], fields[1], fields[2], fields[3])) return false;
    for (CStringA& field : fields) {
        if (field.IsEmpty()) continue;
        CStringA clear;
        ScopedWipe wipe(clear);
        if (!DecipherValueHex(field, from.k1, from.k2, clear)) return false;
        field = EncipherValueHex(clear, to.k1, to.k2);
        if (field.IsEmpty()) return false;
    }
    int size = 0;
    std::unique_ptr<char[]> record = BuildSiteRecord(fields[0], fields[1], fields[2], fields[3], &size);
    if (!record) return false;
    *result = record.get();
    return true;
}

}  // namespace

// ---- the session ----

bool CEFS::ReadSessionPassword(CStringA* password) const {
    const SessionSharedMemory* view = m_session.View();
    return view && UnprotectLoginText(view->sessionPassword, password);
}

bool CEFS::ReadSessionUserName(CStringA* userName) const {
    const SessionSharedMemory* view = m_session.View();
    return view && UnprotectLoginText(view->sessionUserName, userName);
}

long CEFS::SessionHandle() const {
    const SessionSharedMemory* view = m_session.View();
    return view ? view->sessionHandle : 0;
}

bool CEFS::IsSessionActive() const { return SessionHandle() != 0 && SessionSecondsRemaining() > 0; }

HRESULT CEFS::CreateSession(const CStringA& password, const CStringA& userName, long* handle) {
    if (handle) *handle = 0;
    SessionSharedMemory* view = m_session.View();
    GUID guid = GUID_NULL;
    do {
        if (FAILED(CoCreateGuid(&guid))) guid = GUID_NULL;
    } while (guid != GUID_NULL && guid.Data1 == 0);  // 0 means "no session"
    wchar_t guidText[40] = {};
    BYTE protectedUser[kLoginFieldSize] = {};
    BYTE protectedPassword[kLoginFieldSize] = {};
    if (!view || guid == GUID_NULL || StringFromGUID2(guid, guidText, 40) != 39 ||
        !ProtectLoginText(password, protectedPassword) || !ProtectLoginText(userName, protectedUser)) {
        ReportError(SSOERR_ENCRYPTION_ERROR);
        return SSOERR_ENCRYPTION_ERROR;
    }
    // Whoever reads a handle finds the fields of that session: the old handle goes first, the new
    // one comes last.
    InterlockedExchange(&view->sessionHandle, 0);
    char identifier[sizeof view->sessionId] = {};
    for (int i = 0; i < 36; ++i) identifier[i] = static_cast<char>(guidText[i + 1]);
    memcpy(view->sessionId, identifier, sizeof identifier);
    memcpy(view->sessionUserName, protectedUser, sizeof protectedUser);
    memcpy(view->sessionPassword, protectedPassword, sizeof protectedPassword);
    const LONG newHandle = static_cast<LONG>(guid.Data1);
    InterlockedExchange(&view->sessionHandle, newHandle);
    PrivTouchSession();
    if (handle) *handle = newHandle;
    return S_OK;
}

STDMETHODIMP CEFS::PrivTouchSession() {
    return CatchAtComBoundary("CEFS::PrivTouchSession", [&]() -> HRESULT {
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->PrivTouchSession(); });
        SessionSharedMemory* view = m_session.View();
        if (!view) return S_OK;
        DWORD tick = GetTickCount();
        // All ones means "no session".
        view->activityTick = tick == SessionSharedMemory::kNoTick ? tick - 1 : tick;
        return S_OK;
    });
}

STDMETHODIMP CEFS::SSOSessionTimeRemaining(long* plRemainingSeconds) {
    return CatchAtComBoundary("CEFS::SSOSessionTimeRemaining", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!plRemainingSeconds) return E_POINTER;
        if (m_agentMode)
            return Forward([&](ISSOAgent* agent) { return agent->SSOSessionTimeRemaining(plRemainingSeconds); });
        *plRemainingSeconds = SessionSecondsRemaining();
        return S_OK;
    });
}

STDMETHODIMP CEFS::LoggedIn(VARIANT_BOOL* pboolLoggedIn) {
    return CatchAtComBoundary("CEFS::LoggedIn", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pboolLoggedIn) return E_POINTER;
        bool loggedIn;
        if (m_agentMode) {
            // The session of such a caller lives in the agent's process; this object has no view.
            long seconds = 0;
            loggedIn = SUCCEEDED(Forward([&](ISSOAgent* agent) { return agent->SSOSessionTimeRemaining(&seconds); })) &&
                       seconds > 0;
        } else {
            loggedIn = IsSessionActive();
        }
        *pboolLoggedIn = loggedIn ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

STDMETHODIMP CEFS::SSOLogOut(long lSessionHandle) {
    return CatchAtComBoundary("CEFS::SSOLogOut", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->SSOLogOut(lSessionHandle); });
        if (EndSession(lSessionHandle)) {
            m_currentSite.Clear();
            // The downloaded credentials go with the session.
            ClearCarrierList(m_session.View());
        } else {
            RzUtilsLog(kLogProgress, "CEFS::SSOLogOut passed invalid session handle");
            ReportError(SSOERR_ACCESS_DENIED);
        }
        return S_OK;
    });
}

bool CEFS::EndSession(long sessionHandle) {
    SessionSharedMemory* view = m_session.View();
    // The handle goes first, so that no reader takes the fields being cleared for a session's.
    if (!view || sessionHandle == 0 ||
        InterlockedCompareExchange(&view->sessionHandle, 0, sessionHandle) != sessionHandle)
        return false;
    SecureZeroMemory(view->sessionId, sizeof view->sessionId);
    SecureZeroMemory(view->sessionUserName, sizeof view->sessionUserName);
    SecureZeroMemory(view->sessionPassword, sizeof view->sessionPassword);
    view->activityTick = SessionSharedMemory::kNoTick;
    view->reserved1 = SessionSharedMemory::kNoTick;
    view->downloadTick = SessionSharedMemory::kNoTick;
    return true;
}

STDMETHODIMP CEFS::Resume(BSTR bstrReserved, long* plSessionHandle) {
    return CatchAtComBoundary("CEFS::Resume", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        ProcessGuard running(&ProcessState::resumeRunning);
        if (!running.Taken()) {
            // Another Resume of the process is running (SSOLogin's own call included): the caller's
            // handle is left as it is.
            return S_OK;
        }
        if (!plSessionHandle) return E_POINTER;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->Resume(bstrReserved, plSessionHandle); });

        RzUtilsLog(kLogDetail, "CEFS::Resume");
        *plSessionHandle = 0;
        const bool reservedCode = bstrReserved && wcscmp(bstrReserved, kReservedResumeCode) == 0;
        if ((m_ssoOption == 0 || m_ssoOption == 'A') && !reservedCode) {
            if (m_databasePath.IsEmpty()) m_databasePath = m_records.Store()->DefaultDatabasePath();
            // Opening creates a missing file and recovers one that a crash left half made. A store
            // without its master record (a first start, a first prompt that was cancelled) counts as
            // missing.
            StoreCondition condition = OpenStore();
            bool opened = true;
            const bool missing = condition == StoreCondition::Usable && !HasMasterRecord();
            if (missing) {
                ProcessGuard creating(&ProcessState::creatingDatabase);
                if (creating.Taken()) {
                    RzUtilsLog(kLogProgress, "Resume creating SSO DB file");
                    SecretBstr userName, password;
                    bool created;
                    if (m_ssoOption == 'A') {
                        created = PromptAndCreateSSODB(static_cast<IEFS*>(this), userName.Out(), password.Out(), nullptr,
                                                       true, nullptr);
                    } else {
                        created = SSOCreateDB(CComBSTR(kBuiltInMasterUserNameW), CComBSTR(kBuiltInMasterPasswordW),
                                              nullptr) == S_OK;
                        if (created) {
                            userName.Assign(kBuiltInMasterUserNameW);
                            password.Assign(kBuiltInMasterPasswordW);
                        }
                    }
                    creating.Release();
                    if (created) {
                        HRESULT hr = SSOLogin(userName, password, plSessionHandle);
                        running.Release();
                        return hr;
                    }
                    opened = false;
                }
            }
            if (!opened) condition = OpenStore();
            if (condition != StoreCondition::Usable) {
                RzUtilsLog(kLogFailure, "Resume failed to open SSO DB file '%s", m_databasePath.GetString());
                ReportError(SSOERR_DB_ERROR);
            } else {
                ReportError(SSOERR_OK);
            }
        }
        if (IsSessionActive()) {
            *plSessionHandle = SessionHandle();
            PrivTouchSession();
        }
        return S_FALSE;
    });
}

// ---- the master login ----

STDMETHODIMP CEFS::SSOCreateDB(BSTR bstrUserName, BSTR bstrPassword, BSTR bstrDBFilePath) {
    return CatchAtComBoundary("CEFS::SSOCreateDB", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agentMode) {
            // The store of such a caller lives in the agent's process; this object has none to create.
            ReportError(SSOERR_ACCESS_DENIED);
            return E_ACCESSDENIED;
        }
        CStringA userName, password;
        ScopedWipe wipe(password);
        LONG rule = ReadNewMasterLogin(bstrUserName, bstrPassword, &userName, &password);
        if (rule == SSOERR_OK) {
            if (userName.GetLength() > kMaxMasterLoginLength || password.GetLength() > kMaxMasterLoginLength)
                rule = SSOERR_NAMEPWD_TOO_LONG;
            else if (!(userName == kBuiltInMasterUserName && password == kBuiltInMasterPassword))
                rule = static_cast<LONG>(CheckPasswordStrength(password));
        }
        if (rule != SSOERR_OK) {
            ReportError(rule);
            return E_INVALIDARG;
        }

        const CStringA path(bstrDBFilePath ? bstrDBFilePath : L"");
        if (!path.IsEmpty() && path != m_databasePath) {
            ReportError(SSOERR_CHANGE_DB_PATH);
            return E_UNEXPECTED;
        }
        if (m_databasePath.IsEmpty()) m_databasePath = m_records.Store()->DefaultDatabasePath();
        CStringA folder;
        if (RzUtilsGetFolderOfPath(m_databasePath, false, &folder)) RzUtilsCreateDirectoryPath(folder);

        RzUtilsLog(kLogDetail, "SSOCreateDB creating new SSO DB file at '%s'", m_databasePath.GetString());
        m_records.EmptyCache();
        // A store that already has its master login keeps it: replacing it would leave every site
        // enciphered under a password nobody knows any more. A file the engine refuses is not touched.
        if (OpenStore() != StoreCondition::Usable || m_records.LookupValue(kMasterRecordKey, nullptr) != LookupResult::Missing) {
            ReportError(SSOERR_DB_CREATE_FAILED);
            return E_FAIL;
        }
        if (volatile DWORD* tick = m_session.StoreChangeTick()) *tick = SessionSharedMemory::kNoTick;

        long status = SSOERR_OK;
        CStringA enciphered[2];  // user name, password
        if (EncipherValue(password, &status, password, &enciphered[1], false) != 0 ||
            EncipherValue(userName, &status, password, &enciphered[0], false) != 0)
            return E_FAIL;
        int size = 0;
        std::unique_ptr<char[]> record = BuildSiteRecord(enciphered[0], enciphered[1], "", "", &size);
        if (!record) {
            ReportError(SSOERR_DB_CREATE_FAILED);
            return E_FAIL;
        }
        // An insert: a master record that another process wrote meanwhile is not replaced either.
        m_records.PrivInsertRecord(CComBSTR(kMasterRecordKey), CComBSTR(record.get()), size, &status);
        if (status != 0) {
            ReportError(SSOERR_DB_CREATE_FAILED);
            return E_FAIL;
        }
        return S_OK;
    });
}

STDMETHODIMP CEFS::SSOLogin(BSTR bstrUserName, BSTR bstrPassword, long* plSessionHandle) {
    return CatchAtComBoundary("CEFS::SSOLogin", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!plSessionHandle) return E_POINTER;
        if (m_agentMode)
            return Forward([&](ISSOAgent* agent) { return agent->SSOLogin(bstrUserName, bstrPassword, plSessionHandle); });
        RzUtilsLog(kLogDetail, "SSOLogin(%ls)", Printable(bstrUserName));
        *plSessionHandle = 0;

        // An active session of the user is handed out as it is.
        long resumed = 0;
        Resume(nullptr, &resumed);
        if (resumed != 0) {
            *plSessionHandle = resumed;
            return S_OK;
        }

        if (m_ssoOption == 'A') {
            ProcessState& process = Process();
            const long long now = Now();
            if (static_cast<double>(now - ReadLastLoginTime()) / kSecondsPerDay > process.InactiveDays()) {
                ReportError(SSOERR_INACTIVEDAYS_EXCEEDED);
                return S_OK;
            }
            const long long lockout = ReadLockoutTime();
            process.SetLockoutTime(lockout);
            if (static_cast<DWORD>(now) - static_cast<DWORD>(lockout) < process.LockoutSeconds()) {
                ReportError(SSOERR_TOO_MANY_FAILED_LOGINS);
                return S_OK;
            }
        }

        ReportError(SSOERR_OK);
        long handle = 0;
        if (m_ssoOption == 0 || m_ssoOption == 'A')
            handle = LocalLogin(bstrUserName, bstrPassword);
        else if (m_ssoOption == 'D')
            handle = ServerLogin(bstrUserName, bstrPassword);
        else
            ReportError(SSOERR_BAD_LOGIN);

        if (handle == 0 && m_lastError != SSOERR_BAD_LOGIN)
            RzUtilsLog(kLogFailure, "SSOLogin(%ls) failed: %s", Printable(bstrUserName), m_lastErrorText.GetString());
        *plSessionHandle = handle;
        return S_OK;
    });
}

long CEFS::LocalLogin(BSTR bstrUserName, BSTR bstrPassword) {
    if (m_databasePath.IsEmpty()) m_databasePath = m_records.Store()->DefaultDatabasePath();
    // Opening creates a missing file and recovers one that a crash left half made. A store
    // without its master record (a first start, a first prompt that was cancelled) counts as
    // missing.
    if (OpenStore() != StoreCondition::Usable) {
        RzUtilsLog(kLogFailure, "SSOLogin failed to open SSO DB file '%s", m_databasePath.GetString());
        ReportError(SSOERR_DB_ERROR);
        return 0;
    }
    if (!HasMasterRecord()) {
        RzUtilsLog(kLogProgress, "SSOLogin creating SSO DB file");
        // What follows fails when this did not create the store.
        if (m_ssoOption == 'A')
            SSOCreateDB(bstrUserName, bstrPassword, nullptr);
        else
            SSOCreateDB(CComBSTR(kBuiltInMasterUserNameW), CComBSTR(kBuiltInMasterPasswordW), nullptr);
    }

    CStringA userName, password;
    ScopedWipe wipe(password);
    // A text that the code page cannot hold exactly is no master login: it counts as a wrong one.
    const bool readable = ToAnsiExactly(bstrUserName, &userName) && ToAnsiExactly(bstrPassword, &password);
    bool matches = false;
    if (!readable || password.GetLength() < kMinMasterPasswordLength) {
        ReportError(SSOERR_BAD_LOGIN);
    } else {
        long status = SSOERR_OK;
        CStringA encipheredUser, encipheredPassword;
        if (EncipherValue(password, &status, password, &encipheredPassword, false) != 0 ||
            EncipherValue(userName, &status, password, &encipheredUser, false) != 0) {
            ReportError(SSOERR_ENCRYPTION_ERROR);
            return 0;
        }
        CStringA masterUser, masterPassword;
        if (ReadMasterRecord(&masterUser, &masterPassword) != SSOERR_OK) {
            ReportError(SSOERR_DB_ERROR);
            return 0;
        }
        matches = SameBytes(encipheredUser, masterUser) && SameBytes(encipheredPassword, masterPassword);
        if (!matches) ReportError(SSOERR_BAD_LOGIN);
    }

    ProcessState& process = Process();
    if (!matches) {
        const long long now = Now();
        if (process.CountFailedLogin(now)) WriteLockoutRecord(now);
        return 0;
    }
    WriteLastLoginRecord(Now());
    RzUtilsLog(kLogDetail, "SSOLogin(%ls) (Standard) succeeded", Printable(bstrUserName));
    process.ResetFailedLogins();
    long handle = 0;
    CreateSession(password, userName, &handle);
    return handle;
}

STDMETHODIMP CEFS::SSOWriteMaster(BSTR bstrUserName, BSTR bstrPassword1, BSTR bstrPassword2, BSTR bstrPIN,
                                  BSTR bstrComment, long* plSessionHandle) {
    return CatchAtComBoundary("CEFS::SSOWriteMaster", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_ssoOption == 'D') return S_OK;
        if (!plSessionHandle) return E_POINTER;
        if (m_agentMode) {
            return Forward([&](ISSOAgent* agent) {
                return agent->SSOWriteMaster(bstrUserName, bstrPassword1, bstrPassword2, bstrPIN, bstrComment,
                                             plSessionHandle);
            });
        }
        *plSessionHandle = 0;
        const long session = SessionHandle();
        if (session == 0 || SessionSecondsRemaining() <= 0) {
            ReportError(SSOERR_NOT_LOGGED_IN);
            return S_OK;
        }

        CStringA userName, password;
        ScopedWipe wipe(password);
        LONG rule = ReadNewMasterLogin(bstrUserName, bstrPassword1, &userName, &password);
        if (rule == SSOERR_OK) {
            if (password.GetLength() < kMinMasterPasswordLength)
                rule = SSOERR_PWD_TOO_SHORT;
            else if (password.GetLength() > kMaxMasterLoginLength || userName.GetLength() > kMaxMasterLoginLength)
                rule = SSOERR_PWD_TOO_LONG;
            else if (!IsStrongPassword(password))
                rule = SSOERR_PWD_TOO_SIMPLE;
            else if (!SameText(bstrPassword1, bstrPassword2))
                rule = SSOERR_PWD_MISMATCH;
        }
        if (rule != SSOERR_OK) {
            ReportError(rule);
            return S_OK;
        }

        CStringA oldPassword;
        ScopedWipe wipeOld(oldPassword);
        if (!ReadSessionPassword(&oldPassword)) {
            ReportError(SSOERR_ENCRYPTION_ERROR);
            return S_OK;
        }
        CStringA currentRecord;
        ScopedWipe wipeRecord(currentRecord);
        if (!ChangeMasterLogin(oldPassword, userName, password, m_currentSite.SiteKey(), &currentRecord)) return S_OK;

        // The store now answers to the new master login only: the session follows it. The object's
        // current site stays, with its record as it now reads under the new login.
        EndSession(session);
        SSOLogin(bstrUserName, bstrPassword1, plSessionHandle);
        if (*plSessionHandle != 0 && !currentRecord.IsEmpty())
            m_currentSite.ReplaceRecord(currentRecord, *plSessionHandle);
        else
            m_currentSite.Clear();
        return S_OK;
    });
}

bool CEFS::ChangeMasterLogin(const CStringA& oldPassword, const CStringA& userName, const CStringA& password,
                             const CStringA& currentSiteKey, CStringA* currentSiteRecord) {
    PreparedKey from, to;
    if (!from.Prepare(oldPassword)) {
        ReportError(SSOERR_ENCRYPTION_ERROR);
        return false;
    }
    if (!to.Prepare(password)) {
        ReportError(SSOERR_CRYPT_INIT);
        return false;
    }
    CStringA master[2] = {EncipherValueHex(userName, to.k1, to.k2), EncipherValueHex(password, to.k1, to.k2)};
    int size = 0;
    std::unique_ptr<char[]> masterRecord = BuildSiteRecord(master[0], master[1], "", "", &size);
    if (!masterRecord || master[0].IsEmpty() || master[1].IsEmpty()) {
        ReportError(SSOERR_ENCRYPTION_ERROR);
        return false;
    }

    m_records.EmptyCache();
    CredentialRecords::Batch batch(m_records);
    std::vector<std::pair<CStringA, CStringA>> records;
    if (!batch.Started() || !batch.ReadAll(&records)) {
        ReportError(SSOERR_DB_ERROR);
        return false;
    }
    const long keyLength = m_records.KeyLength();

    // Only the master password of the store may be re-enciphered from: deciphering under any
    // other key gives no error, only wrong values, and every site would be lost.
    bool masterMatches = false;
    for (const auto& record : records) {
        if (!RecordKeysMatch(record.first, kMasterRecordKey)) continue;
        CStringA value, fields[4];
        SplitRecordBuffer(record.second, keyLength, nullptr, &value);
        masterMatches = ParseSiteRecord(value, fields[0], fields[1], fields[2], fields[3]) &&
                        SameBytes(fields[1], EncipherValueHex(oldPassword, from.k1, from.k2));
    }
    if (!masterMatches) {
        RzUtilsLog(kLogFailure, "SSOWriteMaster: the session's login is not the store's master login");
        ReportError(SSOERR_NO_MASTER_ACCESS);
        return false;
    }

    for (auto& record : records) {
        const CStringA& key = record.first;
        if (IsLoginRecordKey(key)) continue;
        CStringA keyPart, value, changed;
        SplitRecordBuffer(record.second, keyLength, &keyPart, &value);
        SecureZeroMemory(record.second.GetBuffer(), static_cast<size_t>(record.second.GetLength()));
        if (!RecordKeysMatch(keyPart, key) || !ReencipherSiteRecord(value, from, to, &changed)) {
            // Kept as it is, byte for byte.
            RzUtilsLog(kLogFailure, "SSOWriteMaster kept the record '%s' unchanged: it cannot be read", key.GetString());
            continue;
        }
        if (!batch.Write(keyPart, changed)) {
            ReportError(SSOERR_DB_ERROR);
            return false;
        }
        if (!currentSiteKey.IsEmpty() && RecordKeysMatch(keyPart, currentSiteKey)) *currentSiteRecord = changed;
    }
    if (!batch.Write(kMasterRecordKey, masterRecord.get()) || !batch.Commit()) {
        ReportError(SSOERR_DB_ERROR);
        return false;
    }
    return true;
}

// ---- the records of the login ----

StoreCondition CEFS::OpenStore() {
    StoreCondition condition = m_records.OpenStore(m_ssoOption, &m_databasePath);
    if (condition == StoreCondition::OlderFormat) {
        ConvertOlderStore();
        condition = m_records.OpenStore(m_ssoOption, &m_databasePath);
    }
    if (m_ssoOption != 0 && m_ssoOption != 'A') return condition;
    // A file the engine refuses, or a store without its master record, may be what a crash
    // during the store's creation or conversion left.
    const bool recover = condition == StoreCondition::Refused ||
                         (condition == StoreCondition::Usable && !HasMasterRecord());
    if (recover && RecoverStore()) condition = m_records.OpenStore(m_ssoOption, &m_databasePath);
    return condition;
}

bool CEFS::HasMasterRecord() { return m_records.LookupValue(kMasterRecordKey, nullptr) == LookupResult::Found; }

LONG CEFS::ReadMasterRecord(CStringA* userName, CStringA* password) {
    if (m_ssoOption == 'D') return SSOERR_SITE_NOT_FOUND;
    CStringA value;
    switch (m_records.LookupValue(kMasterRecordKey, &value)) {
        case LookupResult::Found:
            break;
        case LookupResult::Missing:
            return SSOERR_SITE_NOT_FOUND;
        case LookupResult::Unreadable:
            return SSOERR_DB_ERROR;
    }
    CStringA pin, comment;
    if (!ParseSiteRecord(value, *userName, *password, pin, comment) || userName->IsEmpty() || password->IsEmpty())
        return SSOERR_DB_ERROR;
    return SSOERR_OK;
}

namespace {

// The comment of a time record as a time; false when the record is missing or holds no time.
bool ReadTimeRecord(CredentialRecords& records, const char* key, long long* time) {
    CStringA value, user, password, pin, comment;
    return records.LookupValue(key, &value) == LookupResult::Found && ParseSiteRecord(value, user, password, pin, comment) &&
           ParseTime(comment, time);
}

}  // namespace

long long CEFS::ReadLastLoginTime() {
    if (m_ssoOption == 'D') return 0;
    long long time = 0;
    return ReadTimeRecord(m_records, kLastLoginRecordKey, &time) ? time : Now();
}

long long CEFS::ReadLockoutTime() {
    if (m_ssoOption == 'D') return 0;
    long long time = 0;
    return ReadTimeRecord(m_records, kLockoutRecordKey, &time) ? time : 0;
}

void CEFS::WriteLastLoginRecord(long long time) { WriteTimeRecord(kLastLoginRecordKey, kLastLoginUser, time); }

void CEFS::WriteLockoutRecord(long long time) { WriteTimeRecord(kLockoutRecordKey, kLockoutUser, time); }

void CEFS::WriteTimeRecord(const char* key, const char* user, long long time) {
    if (m_ssoOption == 'D') return;
    int size = 0;
    std::unique_ptr<char[]> record =
        BuildSiteRecord(user, kTimeRecordPassword, "", std::to_string(time).substr(0, 100).c_str(), &size);
    if (!record) return;
    long status = 0;
    m_records.WriteRecord(CComBSTR(key), CComBSTR(record.get()), size, &status);
}
