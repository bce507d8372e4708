// The XML export and import of the credential records: the export of the store's sites to a file
// or a text, and the import of a document into the store or, in the server-backed mode, into
// the carrier list of the session.
#include "CEFS.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "AnsiText.h"
#include "CatchAtBoundary.h"
#include "CredentialXml.h"
#include "HttpHelpers.h"
#include "LoginRecordKeys.h"
#include "RzUtils.h"
#include "ScopedHandle.h"
#include "SecretText.h"
#include "SiteKeys.h"
#include "SiteRecord.h"
#include "TextEncoding.h"
#include "XmlHelpers.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;

// The largest file that the import reads.
const LONGLONG kMaxImportFileBytes = 16LL * 1024 * 1024;

// Written at the start of every export file, ahead of the UTF-8 document.
const BYTE kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

// A key as the log and the error text show it.
CStringA KeyText(BSTR key) { return CStringA(key, key ? static_cast<int>(SysStringLen(key)) : 0); }

// Both the export and the import skip these. That covers any key that is not a user site key, plus
// the login's own records.
bool IsReservedKey(const CStringA& key) { return !IsUserSiteKey(key) || IsLoginRecordKey(key); }

// Scans all SysStringLen characters, so an embedded NUL counts. NULL or empty text gives false.
bool HoldsLineBreakOrNul(BSTR text) {
    const UINT length = text ? SysStringLen(text) : 0;
    for (UINT i = 0; i < length; ++i) {
        if (text[i] == L'\r' || text[i] == L'\n' || text[i] == 0) return true;
    }
    return false;
}

// The text of an import file. A byte-order mark or the pattern of UTF-16 decides; other bytes are
// UTF-8 when they are valid UTF-8 (as XML without a mark is), else text in the ANSI code page.
HRESULT ImportFileText(const BYTE* bytes, DWORD count, BSTR* text) {
    const int encoding = DetectTextEncoding(bytes, count);
    // UTF-8 is tried only for non-empty bytes that are detected as neither UTF-16 form and have
    // the low bit of the encoding clear. With MB_ERR_INVALID_CHARS, any invalid sequence makes the
    // length 0.
    if (count > 0 && encoding != TEXTENC_UTF16LE && encoding != TEXTENC_UTF16BE && (encoding & 1) == 0) {
        const char* chars = reinterpret_cast<const char*>(bytes);
        const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, chars, static_cast<int>(count), nullptr, 0);
        if (length > 0) {
            *text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
            if (!*text) return E_OUTOFMEMORY;
            // The second call fills the string that was sized by the first.
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, chars, static_cast<int>(count), *text, length);
            return S_OK;
        }
    }
    // Empty input and input that is not valid UTF-8 are both decoded here.
    return BytesToBstrByEncoding(count, bytes, text);
}

// The sites that an import leaves out, by key and reason: the error text and the log name them,
// never a value.
class LeftOutKeys {
public:
    // Each left-out key adds one "Not imported: key (reason)" line ending in CRLF and marks Any.
    void Add(const CStringA& key, const char* reason) {
        RzUtilsLog(kLogFailure, "CEFS::ImportSSODB left out '%s': %s", key.GetString(), reason);
        m_text.AppendFormat("Not imported: %s (%s)\r\n", key.GetString(), reason);
        m_any = true;
    }
    bool Any() const { return m_any; }
    const CStringA& Text() const { return m_text; }

private:
    CStringA m_text;
    bool m_any = false;
};

// One site ready for the store: its key and its enciphered site record.
struct PreparedSite {
    CStringA key;
    CStringA record;
};

}  // namespace

// ---- export ----

HRESULT CEFS::CheckExportAccess() {
    // Resume runs first so that a session it can resume counts. Its handle is not used. Access
    // needs option 0 or 'A' and a session with seconds left.
    long handle = 0;
    Resume(nullptr, &handle);
    if ((m_ssoOption == 0 || m_ssoOption == 'A') && SessionHandle() != 0 && SessionSecondsRemaining() > 0) return S_OK;
    ReportError(SSOERR_NOT_LOGGED_IN);
    return E_ACCESSDENIED;
}

// Deciphers every user site with m_k1 and m_k2 and builds the XML document from the clear values.
// The key returned by PrepareKey is only checked for null. The result is S_FALSE when any site is
// left out.
HRESULT CEFS::ExportSSODBText(CStringA* utf8Text) {
    utf8Text->Empty();
    CStringA master;
    ScopedWipe wipeMaster(master);
    if (!ReadSessionPassword(&master)) {
        ReportError(SSOERR_ENCRYPTION_ERROR);
        return E_FAIL;
    }
    long status = SSOERR_OK;
    std::unique_ptr<KeyMaterial> key = PrepareKey(master, &status);
    if (!key) return E_FAIL;

    std::vector<std::pair<CStringA, CStringA>> records;
    {
        // The cache is emptied before the batch reads all records. The batch ends with the inner
        // block, before any deciphering.
        m_records.EmptyCache();
        CredentialRecords::Batch batch(m_records);
        if (!batch.Started() || !batch.ReadAll(&records)) {
            RzUtilsLog(kLogFailure, "CEFS::ExportSSODB cannot read the store");
            ReportError(SSOERR_DB_ERROR);
            return E_FAIL;
        }
    }

    ExportDocument document;
    bool leftOut = false;
    for (const auto& record : records) {
        CStringA keyPart, value;
        // The stored buffer is split at KeyLength into the key part and the site record.
        SplitRecordBuffer(record.second, m_records.KeyLength(), &keyPart, &value);
        if (IsReservedKey(keyPart)) continue;
        CStringA fields[4];
        bool readable = ParseSiteRecord(value, fields[0], fields[1], fields[2], fields[3]);
        std::wstring clear[4];
        for (int i = 0; i < 4 && readable; ++i) {
            CStringA text;
            ScopedWipe wipeText(text);
            // An empty field stays empty without deciphering. The first field that fails stops the
            // loop and leaves the record out.
            readable = fields[i].IsEmpty() || DecipherValueHex(fields[i], m_k1, m_k2, text);
            clear[i] = WideFromAnsi(text);
        }
        // A left-out record does not stop the export; it only turns the result into S_FALSE.
        if (!readable) {
            RzUtilsLog(kLogFailure, "CEFS::ExportSSODB left out '%s': it cannot be deciphered", keyPart.GetString());
            leftOut = true;
        } else if (!document.AddEntry(WideFromAnsi(keyPart), clear[0], clear[1], clear[2], clear[3])) {
            RzUtilsLog(kLogFailure, "CEFS::ExportSSODB left out '%s': it holds characters that XML cannot carry",
                       keyPart.GetString());
            leftOut = true;
        }
        // The clear values of each record are wiped before the next record is read.
        for (std::wstring& text : clear) WipeWideText(text);
    }
    // The key schedules are zeroed once all records are done.
    SecureZeroMemory(&m_k1, sizeof m_k1);
    SecureZeroMemory(&m_k2, sizeof m_k2);
    *utf8Text = document.Finish();
    // An empty finished document is reported as out of memory.
    if (utf8Text->IsEmpty()) {
        ReportError(SSOERR_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    ReportError(SSOERR_OK);
    return leftOut ? S_FALSE : S_OK;
}

// After the pointer check, every return except E_OUTOFMEMORY leaves a BSTR in text. It is empty
// when access or the export failed, and the export's result, S_FALSE included, is returned.
STDMETHODIMP CEFS::PrivExportSSODBText(BSTR* text) {
    return CatchAtComBoundary("CEFS::PrivExportSSODBText", [&]() -> HRESULT {
        if (!text) return E_POINTER;
        *text = nullptr;
        CStringA document;
        ScopedWipe wipeDocument(document);
        HRESULT hr = CheckExportAccess();
        if (SUCCEEDED(hr)) hr = ExportSSODBText(&document);
        // Length of the UTF-8 document in UTF-16 characters. It is 0 for an empty document.
        const int length = document.IsEmpty() ? 0
                           : MultiByteToWideChar(CP_UTF8, 0, document.GetString(), document.GetLength(), nullptr, 0);
        *text = SysAllocStringLen(nullptr, static_cast<UINT>(length > 0 ? length : 0));
        if (*text && length > 0)
            MultiByteToWideChar(CP_UTF8, 0, document.GetString(), document.GetLength(), *text, length);
        if (!*text) return E_OUTOFMEMORY;
        return hr;
    });
}

STDMETHODIMP CEFS::PrivExportSSODBToFile(BSTR file) {
    return CatchAtComBoundary("CEFS::PrivExportSSODBToFile", [&]() -> HRESULT {
        if (!IsNonEmptyText(file)) return E_INVALIDARG;
        HRESULT hr = CheckExportAccess();
        if (FAILED(hr)) return hr;
        CStringA document;
        ScopedWipe wipeDocument(document);
        // Kept so that S_FALSE reaches the caller after a successful write.
        const HRESULT exported = ExportSSODBText(&document);
        if (FAILED(exported)) return exported;

        // Written beside the target and moved over it: a failed write leaves the target as it was.
        const std::wstring target(file, SysStringLen(file));
        // A read-only file is not replaced (Wine's move would replace it).
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        const size_t slash = target.find_last_of(L"\\/");
        // The folder keeps its trailing separator: "C:\out\sso.xml" gives "C:\out\". A bare file
        // name gives ".".
        const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : target.substr(0, slash + 1);
        wchar_t temporary[MAX_PATH + 1] = {};
        // With a unique number of 0, GetTempFileNameW creates the empty file itself, so a failure
        // here leaves nothing to delete.
        if (!GetTempFileNameW(folder.c_str(), L"sso", 0, temporary)) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            RzUtilsLogError(GetLastError(), kLogFailure, "CEFS::PrivExportSSODBToFile cannot write into the folder of the export");
            return hr;
        }
        // Share mode 0 keeps other openers out while the clear credentials are written.
        CScopedHandle out(CreateFileW(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.IsValid()) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            DeleteFileW(temporary);
            return hr;
        }
        DWORD written = 0;
        // A short write that sets no error code is reported as ERROR_WRITE_FAULT.
        if (!WriteFile(out.Get(), kUtf8Mark, sizeof kUtf8Mark, &written, nullptr) || written != sizeof kUtf8Mark)
            hr = HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
        if (SUCCEEDED(hr)) hr = WriteExportText(document, out.Get());
        // The contents are flushed before the move, so the target is never replaced by unflushed
        // data.
        if (SUCCEEDED(hr) && !FlushFileBuffers(out.Get())) hr = HRESULT_FROM_WIN32(GetLastError());
        if (FAILED(hr)) {
            // The temporary holds deciphered values, so it goes through WipeFile before it is
            // closed and deleted.
            WipeFile(out.Get());
            out.Close();
            DeleteFileW(temporary);
            return hr;
        }
        out.Close();
        // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk.
        if (!MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            RzUtilsLogError(error, kLogFailure, "CEFS::PrivExportSSODBToFile cannot replace the export file");
            // The handle was already closed for the move, so the temporary is opened again to wipe
            // it.
            CScopedHandle wipe(CreateFileW(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            if (wipe.IsValid()) WipeFile(wipe.Get());
            wipe.Close();
            DeleteFileW(temporary);
            return HRESULT_FROM_WIN32(error);
        }
        return exported;
    });
}

// ---- import ----

HRESULT CEFS::ImportSSODB(BSTR xmlText, BSTR* errorText, CStringA* carrierList) {
    if (errorText) *errorText = nullptr;
    CStringA error;
    auto finish = [&](HRESULT hr) {
        if (errorText) *errorText = error.AllocSysString();
        return hr;
    };
    // Only the store mode tries Resume, and only when no session is active.
    if (!carrierList && (SessionHandle() == 0 || SessionSecondsRemaining() < 1)) {
        long handle = 0;
        Resume(nullptr, &handle);
    }
    if (!IsNonEmptyText(xmlText)) return finish(E_INVALIDARG);
    // The carrier mode needs only an active session. The store mode also needs option 0 or 'A'.
    if (!((carrierList || m_ssoOption == 0 || m_ssoOption == 'A') && SessionHandle() != 0 &&
          SessionSecondsRemaining() > 0)) {
        ReportError(SSOERR_NOT_LOGGED_IN);
        return finish(E_ACCESSDENIED);
    }

    CComPtr<IXMLDOMDocument> document;
    HRESULT hr = CreateXmlDocument(&document);
    // Blanks around a password are part of it.
    if (SUCCEEDED(hr)) hr = document->put_preserveWhiteSpace(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = LoadXmlText(document, xmlText, &error);
    // Anything other than S_OK, S_FALSE included, is returned as the failure.
    if (hr != S_OK) {
        RzUtilsLog(kLogFailure, "CEFS::ImportSSODB parse error: %s", error.GetString());
        return finish(hr);
    }
    std::vector<ImportEntry> entries;
    hr = ReadImportEntries(document, &entries);
    document.Release();
    if (FAILED(hr)) return finish(hr);

    LeftOutKeys leftOut;
    auto finishWithLeftOut = [&]() {
        error = leftOut.Text();
        return finish(leftOut.Any() ? S_FALSE : S_OK);
    };

    if (carrierList) {
        for (const ImportEntry& entry : entries) {
            // Entries without a carrier are skipped without a left-out line.
            if (!IsNonEmptyText(entry.carrier)) continue;
            const CStringA key = KeyText(entry.carrier);
            if (IsReservedKey(key)) {
                leftOut.Add(key, "reserved key");
                continue;
            }
            // Each of the five fields is followed by '\r' and the line ends in '\n'. Carrier "a",
            // user "b" and three empty fields give "a\rb\r\r\r\r\n", which is why line breaks and
            // NUL are refused.
            const BSTR texts[] = {entry.carrier, entry.userName, entry.password, entry.pin, entry.comment};
            CStringA record;
            ScopedWipe wipeRecord(record);
            const char* fault = nullptr;
            for (BSTR text : texts) {
                CStringA field;
                ScopedWipe wipeField(field);
                if (HoldsLineBreakOrNul(text)) {
                    fault = "a field holds a line break or NUL";
                } else if (!ToAnsiExactly(text, &field)) {
                    fault = "a field holds characters outside the code page";
                }
                if (fault) break;
                record += field;
                record += '\r';
            }
            if (fault) {
                leftOut.Add(key, fault);
                continue;
            }
            record += '\n';
            *carrierList += record;
        }
        return finishWithLeftOut();
    }

    CStringA master;
    ScopedWipe wipeMaster(master);
    long status = SSOERR_OK;
    std::unique_ptr<KeyMaterial> key;
    // A login that cannot be read does not stop the loop. The key stays null and every site that
    // passes the earlier checks is left out for that reason.
    if (!ReadSessionPassword(&master)) {
        ReportError(SSOERR_ENCRYPTION_ERROR);
    } else {
        key = PrepareKey(master, &status);
    }

    std::vector<PreparedSite> sites;
    for (const ImportEntry& entry : entries) {
        if (!IsNonEmptyText(entry.carrier)) continue;
        PreparedSite site;
        CStringA fields[4];
        const char* fault = nullptr;
        // The checks run in order and the first that fails names the reason.
        if (!ToAnsiExactly(entry.carrier, &site.key)) {
            fault = "the key holds characters outside the code page";
        } else if (IsReservedKey(site.key)) {
            fault = "reserved key";
        } else if (TrimRecordKey(site.key).IsEmpty() || site.key.GetLength() > KeyLength()) {
            fault = "the key is blank or too long for the store";
        } else if (!ToAnsiExactly(entry.userName, &fields[0]) || !ToAnsiExactly(entry.password, &fields[1]) ||
                   !ToAnsiExactly(entry.pin, &fields[2]) || !ToAnsiExactly(entry.comment, &fields[3])) {
            fault = "a field holds characters outside the code page";
        } else if (!key) {
            fault = "the session's login cannot be read";
        } else {
            CStringA enciphered[4];
            for (int i = 0; i < 4 && !fault; ++i) {
                enciphered[i] = EncipherValueHex(fields[i], m_k1, m_k2);
                if (enciphered[i].IsEmpty()) fault = "it cannot be enciphered";
            }
            int size = 0;
            std::unique_ptr<char[]> record;
            if (!fault) record = BuildSiteRecord(enciphered[0], enciphered[1], enciphered[2], enciphered[3], &size);
            if (!fault && !record) fault = "out of memory";
            if (!fault) {
                site.record = record.get();
                // A buffer over kMaxRecordBufferLength is refused here, before the batch.
                if (BuildRecordBuffer(site.key, site.record, KeyLength()).GetLength() > kMaxRecordBufferLength)
                    fault = "the record is too long for the store";
            }
        }
        // The clear fields are wiped whether the site was kept or not.
        for (CStringA& field : fields) WipeText(field);
        if (fault) {
            // When the key could not be converted, the carrier text names the site instead.
            leftOut.Add(site.key.IsEmpty() ? KeyText(entry.carrier) : site.key, fault);
            continue;
        }
        sites.push_back(std::move(site));
    }
    SecureZeroMemory(&m_k1, sizeof m_k1);
    SecureZeroMemory(&m_k2, sizeof m_k2);

    if (!sites.empty()) {
        // All or nothing: a store that refuses one site keeps none of them.
        CredentialRecords::Batch batch(m_records);
        bool written = batch.Started();
        // The first refused write stops the loop, and Commit is then never called.
        for (size_t i = 0; written && i < sites.size(); ++i) written = batch.Write(sites[i].key, sites[i].record);
        written = written && batch.Commit();
        if (!written) {
            for (const PreparedSite& site : sites) leftOut.Add(site.key, "the store refused the import");
            ReportError(SSOERR_DB_ERROR);
            return finishWithLeftOut();
        }
        // A successful import counts as activity of the session.
        PrivTouchSession();
    }
    // When sites were left out, the last error is not reset to OK.
    if (!leftOut.Any()) ReportError(SSOERR_OK);
    return finishWithLeftOut();
}

// Reads the whole file, decodes it, wipes the raw bytes and imports the text into the store (no
// carrier list).
STDMETHODIMP CEFS::PrivImportSSODBFromFile(BSTR file, BSTR* errorText) {
    return CatchAtComBoundary("CEFS::PrivImportSSODBFromFile", [&]() -> HRESULT {
        if (errorText) *errorText = nullptr;
        if (!IsNonEmptyText(file)) return E_INVALIDARG;
        CScopedHandle in(CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!in.IsValid()) return HRESULT_FROM_WIN32(GetLastError());
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(in.Get(), &size)) return HRESULT_FROM_WIN32(GetLastError());
        // The limit also keeps the size within the DWORD used below.
        if (size.QuadPart > kMaxImportFileBytes) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
        const DWORD count = static_cast<DWORD>(size.QuadPart);
        // An empty file still gets a one-byte buffer.
        std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[count ? count : 1]);
        if (!bytes) return E_OUTOFMEMORY;
        DWORD read = 0;
        const bool readAll = ReadFile(in.Get(), bytes.get(), count, &read, nullptr) != FALSE;
        // The error is taken before Close can change it.
        const DWORD readError = GetLastError();
        in.Close();
        CComBSTR text;
        // Only the bytes actually read are decoded.
        HRESULT hr = !readAll ? HRESULT_FROM_WIN32(readError) : ImportFileText(bytes.get(), read, &text);
        SecureZeroMemory(bytes.get(), count);
        if (FAILED(hr)) return hr;
        hr = ImportSSODB(text, errorText, nullptr);
        // The decoded text is zeroed before the BSTR is freed.
        SecureZeroMemory(text.m_str, text.ByteLength());
        return hr;
    });
}
