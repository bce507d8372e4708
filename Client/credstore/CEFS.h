// The credential manager: coclass EFS of CorvCliLib ("CorvCli.SSOCredMgr", "KelFile.EFS"), the one
// scriptable object of the credential store. Pages and playback scripts create it by ProgID, our
// programs by class; it serves IEFS to them and IEFSPriv to our own code in its process.
//
// Errors: a store method that fails records an SSOERRORCODE as the object's last error (its
// message from CorvCli's string table goes into the last error text and the thread's COM error
// object) and still returns S_OK; only argument errors and a few named cases return failing
// HRESULTs. The object is its own IErrorInfo over the last error.
//
// Callers: an object with a site (a browser page) serves IEFS only to a page that the configured
// service server delivered over https; every IEFS method refuses any other page with
// E_ACCESSDENIED. An object without a site (Windows Script Host, our programs) is not restricted.
// IEFSPriv is not restricted: no script reaches it (it is not in the type library, has no
// dispatch and is never marshalled), and native code in the process could read the store
// without it.
//
// Agent mode: inside Protected-Mode Internet Explorer the object creates its agent in the user's
// CorvUser (ISSOAgent) and hands it every method the agent carries; the checks that belong to the
// caller (its page, the reserved site keys, option 'D') run here first. The marshaller between
// the processes drops the agent's error object, so a failed call publishes the agent's last error
// as this object's own; a refusal made here is what LastError answers until the next forwarded call.
//
// Process-wide: every CEFS of the process shares one CMSESE, created with the first object and
// destroyed with the last, and the lockout settings read when the first object is made.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <atlstr.h>

#include <memory>
#include <vector>

#include "CorvCli.h"
#include "CorvUser.h"
#include "CorvCliResource.h"
#include "CredentialRecords.h"
#include "CurrentSite.h"
#include "EncipheredValue.h"
#include "SessionSharedMemory.h"
#include "TripleDes.h"

// Key material that PrepareKey hands out; zeroed when freed.
struct KeyMaterial {
    BYTE bytes[kKeyMaterialSize] = {};
    KeyMaterial() = default;
    KeyMaterial(const KeyMaterial&) = delete;
    KeyMaterial& operator=(const KeyMaterial&) = delete;
    ~KeyMaterial() { SecureZeroMemory(bytes, sizeof bytes); }
};

// What WriteSiteRecord writes: a site's four fields, or the master login (user name and password).
enum class SiteRecordMode { Site, Master };

class ATL_NO_VTABLE CEFS
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CEFS, &CLSID_EFS>,
      public IDispatchImpl<IEFS, &IID_IEFS, &LIBID_CorvCliLib, 1, 0>,
      public IObjectWithSiteImpl<CEFS>,
      public IObjectSafetyImpl<CEFS, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA>,
      public ISupportErrorInfoImpl<&IID_IEFS>,
      public IEFSPriv,
      public IErrorInfo {
public:
    CEFS();
    ~CEFS();

    // Registry script 102, with the class id filled in.
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CEFS)
    COM_INTERFACE_ENTRY(IEFS)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectSafety)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IErrorInfo)
    COM_INTERFACE_ENTRY(IEFSPriv)
    END_COM_MAP()

    HRESULT FinalConstruct();

    // IEFS
    STDMETHOD(LastError)(SSOERRORCODE* pErrorCode) override;
    STDMETHOD(SSOInit)(BSTR InitString, long* plStatus) override;
    STDMETHOD(SSOCreateDB)(BSTR bstrUserName, BSTR bstrPassword, BSTR bstrDBFilePath) override;
    STDMETHOD(SSOLogin)(BSTR bstrUserName, BSTR bstrPassword, long* plSessionHandle) override;
    STDMETHOD(SSOWriteMaster)(BSTR bstrUserName, BSTR bstrPassword1, BSTR bstrPassword2, BSTR bstrPIN,
                              BSTR bstrComment, long* plSessionHandle) override;
    STDMETHOD(SSOWriteSiteInfo)(BSTR bstrSiteKey, BSTR bstrUserName, BSTR bstrPassword1, BSTR bstrPassword2,
                                BSTR bstrPIN, BSTR bstrComment, long* plStatus) override;
    STDMETHOD(SSOGetSiteHandle)(long lSessionHandle, BSTR bstrSiteKey, long* plSiteHandle) override;
    STDMETHOD(SSOGetUserName)(long lSessionHandle, long lSiteHandle, BSTR* pbstrUserName) override;
    STDMETHOD(SSOGetPassword)(long lSessionHandle, long lSiteHandle, BSTR* pbstrPassword) override;
    STDMETHOD(SSOGetPIN)(long lSessionHandle, long lSiteHandle, BSTR* pbstrPIN) override;
    STDMETHOD(SSOGetComment)(long lSessionHandle, long lSiteHandle, BSTR* pbstrComment) override;
    STDMETHOD(GetSites)(long lSessionHandle, IDispatch* pdispDictionary, SSOMATCHTYPE eMatchType,
                        BSTR bstrMatchValue) override;
    STDMETHOD(GetSiteValues)(long lSessionHandle, BSTR bstrSiteKey, IDispatch* pdispDictionary) override;
    STDMETHOD(SSOSessionTimeRemaining)(long* plRemainingSeconds) override;
    STDMETHOD(Resume)(BSTR bstrReserved, long* plSessionHandle) override;
    STDMETHOD(SSOLogOut)(long lSessionHandle) override;
    STDMETHOD(SSOClose)() override;
    STDMETHOD(UploadFile)(long mode, BSTR localFileName, BSTR urlOrServerPath, BSTR ServerFileName,
                          long maxFileSizeBytes, long* plStatus) override;
    STDMETHOD(SSOType)(BSTR* pbstrSSOType) override;
    STDMETHOD(GetOperatingSystem)(VARIANT_BOOL boolNumberOnly, BSTR* pbstrOperatingSystem) override;
    STDMETHOD(ProductType)(BSTR* pbstrProdtype) override;
    STDMETHOD(DOVManagementType)(BSTR* pbstrDOVtype) override;
    STDMETHOD(CVLClientType)(BSTR* pbstrclientType) override;
    STDMETHOD(GetWebAdminURL)(BSTR* pbstrKWAdminURL) override;
    STDMETHOD(GetUserRole)(BSTR* pbstrRole) override;
    STDMETHOD(Configure)() override;
    STDMETHOD(QuickLink)(BSTR dovproduct) override;
    STDMETHOD(EncryptData)(BSTR bstrUserName, BSTR bstrPwd, BSTR bstrFilename, BSTR bstrClearData, long cbDataLen,
                           BSTR* pbstrEncryptedData) override;
    STDMETHOD(DecryptData)(BSTR bstrUserName, BSTR bstrPwd, BSTR bstrEncryptedData, BSTR* pbstrClearData) override;
    STDMETHOD(SSOCloseSession)(long lSessionHandle, long* plSetToZero) override;
    STDMETHOD(LoggedIn)(VARIANT_BOOL* pboolLoggedIn) override;
    STDMETHOD(SSOGetCurrentSite)(BSTR* pbstrSiteKey) override;
    STDMETHOD(DisconnectESE)() override;
    STDMETHOD(ConvertToESE)() override;
    STDMETHOD(ReadCORVUserFlags)(long lSessionHandle, BSTR* flags) override;
    STDMETHOD(WriteCORVUserFlags)(long lSessionHandle, BSTR flags) override;
    STDMETHOD(ReadCORVMachineFlags)(long lSessionHandle, BSTR* flags) override;
    STDMETHOD(WriteCORVMachineFlags)(long lSessionHandle, BSTR flags) override;
    STDMETHOD(ReadUserEmailAddress)(long lSessionHandle, BSTR* emailAddress) override;
    STDMETHOD(WriteUserEmailAddress)(long lSessionHandle, BSTR emailAddress) override;
    STDMETHOD(LastErrorCode)(long* pErrorCode) override;

    // The class's own virtual methods, after those of IEFS.
    // The XML import of credential records: every //SSOEntry with a non-empty Carrier. Without a
    // carrier list (options empty and 'A') the sites are written into the store in one batch;
    // with one (the server-backed mode) a record "Carrier\rName\rPwd\rPIN\rCmnt\r\n" per entry
    // is appended to it. S_OK; S_FALSE for a text that does not parse (its parse error in
    // *errorText) or for entries left out (their keys, never their values, in *errorText);
    // E_INVALIDARG for an empty text; E_ACCESSDENIED (SSOERR_NOT_LOGGED_IN) without a session.
    virtual HRESULT ImportSSODB(BSTR xmlText, BSTR* errorText, CStringA* carrierList);
    // Writes again every record that the store's index cannot find by its own key.
    virtual HRESULT RepairRecordIndex();

    // IEFSPriv
    STDMETHOD(PrivInsertRecord)(BSTR key, BSTR value, long valueLength, long* status) override;
    STDMETHOD(PrivReplaceRecord)(BSTR key, BSTR value, long valueLength, long* status) override;
    STDMETHOD(PrivDeleteRecord)(BSTR key, long* status) override;
    STDMETHOD(PrivLookupRecord)(BSTR key, BSTR* value, long* status) override;
    STDMETHOD(PrivTouchSession)() override;
    STDMETHOD(PrivExportSSODBToFile)(BSTR file) override;
    STDMETHOD(PrivImportSSODBFromFile)(BSTR file, BSTR* errorText) override;
    STDMETHOD(PrivIsAgentMode)(VARIANT_BOOL* agentMode) override;
    STDMETHOD(PrivGetAgent)(IUnknown** agent) override;
    STDMETHOD(PrivExportSSODBText)(BSTR* text) override;
    STDMETHOD(DBTOESE)() override;

    // IErrorInfo, over the last error.
    STDMETHOD(GetGUID)(GUID* pGUID) override;
    STDMETHOD(GetSource)(BSTR* pBstrSource) override;
    STDMETHOD(GetDescription)(BSTR* pBstrDescription) override;
    STDMETHOD(GetHelpFile)(BSTR* pBstrHelpFile) override;
    STDMETHOD(GetHelpContext)(DWORD* pdwHelpContext) override;

    // The store for the login code: 0 usable (a missing file is created), 2 older format.
    int OpenSSODB();
    // The number of records (the caller holds the store open); empties the current key.
    int CountRecords();
    // The older store's conversion reads the object's database path (the default one when the
    // object has none): the store keeps it as its conversion path.
    void PrepareConversionPath();

    // Records the code as the last error; a code other than 0 also takes its message from the
    // string table into the last error text and publishes the thread's COM error object.
    void ReportError(LONG code);

    // The cipher under the object's two key schedules.
    // Key material from a key text of at least 8 bytes; none, with the status and last error
    // SSOERR_PWD_TOO_SHORT or SSOERR_CRYPT_INIT (a weak key), otherwise.
    std::unique_ptr<KeyMaterial> PrepareKey(const CStringA& keyText, long* status);
    // 0, or -1 when no key could be prepared. readyKey: the schedules already hold the key and the
    // Base64 form is made; otherwise the key comes from keyText and the hexadecimal form is made.
    int EncipherValue(const CStringA& value, long* status, const CStringA& keyText, CStringA* result, bool readyKey);
    // 0, or -1 when no key could be prepared (status and last error as PrepareKey sets them) or
    // the input is malformed (status SSOERR_ENCRYPTION_ERROR; the last error is left alone).
    int DecipherValue(const CStringA& enciphered, const CStringA& keyText, CStringA* result, long* status,
                      bool readyKey);
    // Enciphers the fields with the key text and stores them as the record's site record in one
    // transaction (inserted, or replacing the record of the key). Status 0 when written; the
    // cipher's status when a field could not be enciphered (nothing written); else the store's.
    void WriteSiteRecord(const CStringA& keyText, long* status, SiteRecordMode mode, const CStringA& recordKey,
                         const CStringA& userName, const CStringA& password, const CStringA& pin,
                         const CStringA& comment);

    const CStringA& CurrentKey() const { return m_records.CurrentKey(); }
    long KeyLength() const { return m_records.KeyLength(); }

    // The session's login, read from the shared session mapping by unprotecting a copy of its
    // field (the master password deciphers the site records). False without a session mapping or
    // when the field cannot be read; the caller then reports SSOERR_ENCRYPTION_ERROR. The caller
    // wipes the text after use (SecretText.h).
    bool ReadSessionPassword(CStringA* password) const;
    bool ReadSessionUserName(CStringA* userName) const;
    // The shared session's handle; 0 without a session.
    long SessionHandle() const;
    // A session exists and has time left (whoever's it is).
    bool IsSessionActive() const;

protected:
    // The site that the object's site handle names (SSOGetSiteHandle).
    CurrentSite m_currentSite;

    // Hands the object's work to this agent from now on, as an object inside Protected-Mode
    // Internet Explorer does: such an object has no view of the session mapping.
    void UseAgent(ISSOAgent* agent);

private:
    // S_OK for a caller the object serves; E_ACCESSDENIED (with SSOERR_ACCESS_DENIED reported)
    // for a page that the service server did not deliver over https.
    HRESULT CheckCaller();
    // Seconds left in the shared session; 0 without one.
    long SessionSecondsRemaining() const;
    // A session exists, it is the caller's, and it has time left.
    bool IsSessionActive(long sessionHandle) const;
    HRESULT RequireSession(long sessionHandle);

    // The login (CEFSLogin.cpp).
    // A new session for this login in the shared mapping: S_OK with its handle, or
    // SSOERR_ENCRYPTION_ERROR (reported) when the login cannot be protected into the mapping.
    HRESULT CreateSession(const CStringA& password, const CStringA& userName, long* handle);
    // Ends the shared session when it is the given one: false (nothing changed) otherwise.
    bool EndSession(long sessionHandle);
    // The local login of SSOLogin (options empty and 'A'): the session handle, or 0 with the last
    // error set.
    long LocalLogin(BSTR bstrUserName, BSTR bstrPassword);
    // Options empty and 'A': the store opened (a missing file created, an older store converted,
    // a store that a crash left half made recovered); its condition.
    StoreCondition OpenStore();
    // The store holds the master record; false also when it cannot be read.
    bool HasMasterRecord();
    // The master record's two enciphered fields: SSOERR_OK, SSOERR_SITE_NOT_FOUND (missing) or
    // SSOERR_DB_ERROR (the store cannot be read, or the record is malformed).
    LONG ReadMasterRecord(CStringA* userName, CStringA* password);
    // The times of the last local login (now when missing) and of the last lockout (0 when missing).
    long long ReadLastLoginTime();
    long long ReadLockoutTime();
    void WriteLastLoginRecord(long long time);
    void WriteLockoutRecord(long long time);
    // Writes a time record (insert or replace, one transaction).
    void WriteTimeRecord(const char* key, const char* user, long long time);
    // Re-enciphers every site under the new master login and replaces the master record, all in
    // one batch. False (nothing changed, last error set) when any of it fails.
    // The current site's record, when it was re-enciphered, goes to *currentSiteRecord.
    bool ChangeMasterLogin(const CStringA& oldPassword, const CStringA& userName, const CStringA& password,
                           const CStringA& currentSiteKey, CStringA* currentSiteRecord);
    // ConvertToESE's work: converts an older store found at the database path and opens the
    // store again (CEFSConversion.cpp).
    void ConvertOlderStore();
    // CredentialRecords::RecoverStore with the process's WMX.DLL and this object's conversion path:
    // true when the store is to be opened again (CEFSConversion.cpp).
    bool RecoverStore();
    // Agent mode: a call handed to the agent, and its result. A failure that arrived without an
    // error object gets the agent's last error published as this object's own.
    template <class Call>
    HRESULT Forward(Call call) {
        if (!m_agent) return E_UNEXPECTED;
        SetErrorInfo(0, nullptr);
        m_lastErrorIsLocal = false;
        return PublishAgentError(call(m_agent.p));
    }
    HRESULT PublishAgentError(HRESULT hr);
    // SSOInit's agent: the status comes back also to a caller that gave no place for it.
    HRESULT ForwardSSOInit(BSTR initString, long* status);

    // ---- the server-backed mode, SSO option 'D' (CEFSServer.cpp) ----
    // The login server's version for this request and whether it is reached over TLS. Asked
    // once per mapping; a version that does not parse (or none) is not kept and counts as 0.
    struct KWServerFacts {
        ULONGLONG version;
        bool secure;
    };
    KWServerFacts EnsureKWServerVersion();
    // The server step of SSOLogin: the new session's handle, or 0 with the last error set
    // (left SSOERR_OK when the server could not be asked).
    long ServerLogin(BSTR bstrUserName, BSTR bstrPassword);
    // Downloads the carrier list of the session's login into the mapping; a failure leaves the
    // stored list as it was.
    void DownloadCredentialsFromKWServer();
    // Downloads the list when there is none or it is more than two minutes old.
    void RefreshCarrierList();
    // The session's carrier list, unprotected (wipe after use); empty when none was downloaded
    // in this session.
    CStringA CarrierList() const;

    // ---- site credentials ----
    // Run first by the four getters: S_OK; SSOERR_NOT_LOGGED_IN without an active session of that
    // handle; SSOERR_INVALID_VALUE for a site handle that is not this object's (for its SSO
    // option), or that names no site of the current session. Reports nothing itself.
    HRESULT CheckSiteHandle(long sessionHandle, long siteHandle);
    // The clear text of one enciphered field, under the session's master password; on failure the
    // failure text, with the last error set.
    CComBSTR DecipherSiteField(const CStringA& field);
    // One clear text of the current site (a field that cannot be deciphered: the failure text).
    CComBSTR CurrentSiteValue(SiteField field);
    // The keys that GetSites lists, in the store's key order.
    std::vector<CStringA> GetSiteList(const CStringA& matchValue, long matchType);
    // The four getters.
    HRESULT GetSiteField(SiteField field, long sessionHandle, long siteHandle, BSTR* text);

    // ---- XML export and import (CEFSExport.cpp) ----
    // Resume, then: options empty and 'A' with an active session. Otherwise E_ACCESSDENIED with
    // SSOERR_NOT_LOGGED_IN reported.
    HRESULT CheckExportAccess();
    // The export document of the store's sites, UTF-8. S_FALSE when records were left out (they
    // cannot be deciphered or hold characters that XML cannot carry); a failing HRESULT, with the
    // last error set and an empty text, when the store or the session's login cannot be read.
    HRESULT ExportSSODBText(CStringA* utf8Text);

    bool m_agentMode = false;
    CComPtr<ISSOAgent> m_agent;
    // Agent mode: the last error was reported here (a caller-side refusal), not by the agent.
    bool m_lastErrorIsLocal = false;
    CStringA m_databasePath;
    // The handle of the older file that the last DBTOESE opened.
    long m_olderStoreHandle = 0;
    DesKeySchedule m_k1 = {};
    DesKeySchedule m_k2 = {};
    SessionMapping m_session;
    SSOERRORCODE m_lastError = SSOERR_OK;
    CStringA m_lastErrorText;
    char m_ssoOption = 0;
    char m_productCode = 0;
    CStringA m_ssoClient;
    // The key length, the current key and the store-change tick (in m_session's view).
    CredentialRecords m_records;
    // "TimeOutMinutes" as last read.
    mutable struct {
        unsigned long minutes = 0;
        DWORD readAt = 0;
        bool known = false;
    } m_timeout;
};
