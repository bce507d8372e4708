// The request queue: coclass Request of CorvCliLib ("CorvCli.Export", "RzMgr.Request").
//
// An export of the agency-management system in the export directory (named by the export monitor,
// or found by polling) becomes a DPAPI-protected key file there, named by its RequestKey, and the
// user's browser opens the service's page with "?KEY=CVL_" + the key. The page reads the content
// back (RequestContent) and deletes the key file (RequestComplete). A book-roll export is moved
// aside and its page opened instead.
//
// Taking an export is made safe against a second poller and against the process being killed:
// the export is held open without sharing from the first read to its deletion; the key file is
// written under a temporary name, flushed and renamed before the export is marked for deletion;
// an export that cannot be read, parsed or deciphered is set aside as "Failed-<name>.fail" and
// logged, so that it never blocks the next one; one that another process holds, or a fresh empty
// one, is looked at again on a later call.
//
// Callers: as every scriptable object of the library, a page is served only when the configured
// service server delivered it over https; script hosts and programs are served.
//
// Inside Protected-Mode Internet Explorer the object hands its work to its agent in the user's
// CorvUser (IRequestAgent), after the caller's checks; a failure comes back as the HRESULT alone
// (the marshaller drops error objects). The diary's records are gathered here and shipped as one
// text when the transaction closes; the key file's message stays with the agent's object.
#pragma once

#include <windows.h>

#include <string>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <atlstr.h>

#include "CorvCli.h"
#include "CorvUser.h"
#include "CorvCliResource.h"
#include "RequestDiary.h"

class ATL_NO_VTABLE CRequest
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CRequest, &CLSID_Request>,
      public IDispatchImpl<IRequest, &IID_IRequest, &LIBID_CorvCliLib, 1, 0>,
      public IObjectWithSiteImpl<CRequest>,
      public IObjectSafetyImpl<CRequest, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA>,
      public IProvideClassInfo2Impl<&CLSID_Request, nullptr, &LIBID_CorvCliLib>,
      public ISupportErrorInfoImpl<&IID_IRequest>,
      public IRequestPriv {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CRequest)
    COM_INTERFACE_ENTRY(IRequest)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IObjectSafety)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IRequestPriv)
    END_COM_MAP()

    HRESULT FinalConstruct();

    // IRequest
    STDMETHOD(EnqueueRequest)(BSTR bstrExportFile, VARIANT varURLParams, BSTR* pbstrKeyFileName) override;
    STDMETHOD(EnqueueTextRequest)(BSTR bstrExportText, VARIANT varURLParams, BSTR* pbstrKeyFileName) override;
    STDMETHOD(RequestContent)(BSTR bstrKey, BSTR* pbstrFileContent) override;
    STDMETHOD(RequestComplete)(BSTR bstrKey) override;
    STDMETHOD(LogRequestOpen)(BSTR bstrKeyFileBase, BOOL* pboolOpened) override;
    STDMETHOD(LogRequestWrite)(BSTR bstrTranType, VARIANT varComment) override;
    STDMETHOD(LogRequestClose)() override;
    STDMETHOD(UploadFile)(BSTR bstrFQFileName, BSTR bstrUploadScript, BSTR bstrScriptParameters) override;
    STDMETHOD(LogRequestWriteTranComment)(BSTR bstrTranType, BSTR bstrComment) override;
    STDMETHOD(LogRequestCloseEncrypt)() override;

    // The export's text after the EncryptData form is deciphered: an AL3 export ("2TRG" and three
    // digits) and the product 'E' are never deciphered; a text of the form goes to the credential
    // manager's DecryptData. S_OK with *clear set only when something was deciphered; a failure
    // when the form does not decipher.
    virtual HRESULT DecryptExportBuffer(const std::wstring& text, std::wstring* clear, bool* deciphered);

    // IRequestPriv
    STDMETHOD(PrivAppendLogText)(BSTR text) override;

    // What happened to one export file.
    enum class ExportOutcome { Queued, Waiting, SetAside, Gone };

protected:
    // DPAPI's protection of the key file's bytes (current user, no entropy, no prompt).
    virtual bool Protect(const std::string& clear, std::string* blob);

private:
    HRESULT CheckCaller();
    ExportOutcome QueueExport(const CStringA& path, const VARIANT& urlParams, CStringA* key);
    // The text to queue from an export's bytes; false (with the reason logged) when it cannot be
    // had. Out of memory is no fault of the export: it leaves by exception (std::bad_alloc).
    bool ExportText(const CStringA& path, const std::string& bytes, std::wstring* text);
    // Writes the key file of the text; the RequestKey, or empty when nothing was written.
    CStringA CreateKeyFile(const std::wstring& text, bool xml);
    void RunRequest(const CStringA& key, const VARIANT& webParams);
    // Moves a book-roll export aside and opens its page; true with the new path when it moved.
    bool QueueBookRoll(const CStringA& path, CStringA* target);
    // The key file of a key base, read and unprotected; false when it cannot be.
    bool ReadKeyFile(const CStringA& path, std::wstring* text);

    // The product code for the diary methods: read again by every open and close, and by a write
    // at most once a second (a registry read costs as much as the rest of a record).
    char DiaryProduct(bool fresh);

    // The diary's close in agent mode: the records gathered here go with it.
    HRESULT CloseThroughAgent(bool encrypt);

    CComPtr<IEFS> m_efs;
    // Set only inside Protected-Mode Internet Explorer.
    CComPtr<IRequestAgent> m_agent;
    diary::RequestDiary m_diary;
    char m_diaryProduct = 0;
    DWORD m_diaryProductReadAt = 0;
};
