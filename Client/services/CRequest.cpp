/*
 * Queues exports as requests for the service's pages and serves the pages' side of a request.
 * EnqueueRequest picks an export, either the named one or the first a search of the export
 * directory finds, and reads it, deciphering it when needed. It writes the text as a
 * DPAPI-protected key file through a temporary file, deletes the export and opens the service URL
 * with the key. A book-roll export is instead moved to a fresh name and sent to the book-roll
 * server. Pages then read the key file with RequestContent, remove it with RequestComplete and
 * keep the request's diary through the LogRequest methods, which write to m_diary. Inside
 * Protected-Mode Internet Explorer, m_agent takes each call after the caller check, while diary
 * records still collect here and reach the agent at close.
 */
#include "CRequest.h"

#include <wincrypt.h>

#include <vector>

#include "HttpHelpers.h"
#include "CatchAtBoundary.h"
#include "ClientConfig.h"
#include "CorvCliGuids.h"
#include "DiaryFile.h"
#include "ExportDirPath.h"
#include "ExportFile.h"
#include "ExportXml.h"
#include "PathUtils.h"
#include "RequestKey.h"
#include "RequestKeyFile.h"
#include "RzUtils.h"
#include "ScopedHandle.h"
#include "ScriptableCaller.h"
#include "TextEncoding.h"
#include "UploadScript.h"
#include "WideText.h"
#include "WipeOnExit.h"
#include "XmlHelpers.h"

#ifndef CORV_DEFAULT_BOOKROLL_SERVER
#error "CORV_DEFAULT_BOOKROLL_SERVER, the default book-roll server, comes from the build"
#endif

namespace {

const CorvLogLevel kLogError = 0x00000010;
const CorvLogLevel kLogTrace = 0x30000010;
const char kEnqueue[] = "CRequest::EnqueueRequest";
const CorvLogLevel kLogDiaryError = 0x00000020;
const CorvLogLevel kLogDiaryTrace = 0x30000020;

// The empty-name calls between two entry lines: the first call of a process logs, then one in
// every 751 (about one line in ten minutes at the monitor's 800 ms polling).
const int kQuietPolls = 750;
// Shared by every CRequest object of the process; it counts the empty-name calls since the last
// logged one.
int g_emptyNameCounter = kQuietPolls;

// An export this large is set aside unread.
const ULONGLONG kMaxExportBytes = 64ull << 20;
// A zero-length export younger than this may still be being written.
const ULONGLONG kFreshEmptyExportMs = 60000;

CStringA Narrow(BSTR text) { return CStringA(text, text ? static_cast<int>(SysStringLen(text)) : 0); }

// True only for an existing path that is not a directory; a failed attribute read counts as
// absent.
bool IsFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsBookRollName(const CStringA& path) {
    CStringA lower = path;
    lower.MakeLower();
    // Case-insensitive: "C:\exp\DOVBookRoll1.txt" matches because "dovbookroll" is found at index
    // 7, above 0.
    return lower.Find("dovbookroll") > 0;
}

// The first character of the bytes as BytesToBstrByEncoding reads them (0 for none): an XML
// export is known by it without decoding all of its text.
wchar_t FirstCharacter(const BYTE* data, size_t count) {
    const unsigned long n = static_cast<unsigned long>(count);
    // Every byte read through at() is bounds-checked, and a position past the end reads as 0.
    auto at = [&](size_t i) -> wchar_t { return i < count ? data[i] : 0; };
    // For example, UTF-16LE with a BOM, bytes FF FE 3C 00, gives 0x003C, "<". A UTF-8 BOM is
    // skipped by starting at byte 3.
    switch (DetectTextEncoding(data, n)) {
        case TEXTENC_UTF8_BOM: return at(3);
        case TEXTENC_UTF16LE: return static_cast<wchar_t>(at(0) | at(1) << 8);
        case TEXTENC_UTF16LE_BOM: return static_cast<wchar_t>(at(2) | at(3) << 8);
        case TEXTENC_UTF16BE: return static_cast<wchar_t>(at(1) | at(0) << 8);
        case TEXTENC_UTF16BE_BOM: return static_cast<wchar_t>(at(3) | at(2) << 8);
        default: return at(0);  // "<" is the same byte in every ANSI code page
    }
}

CStringA ExportDir() {
    // Read fresh on each call; callers append file names directly to it.
    CStringA dir;
    RzUtilsGetExportDir(&dir, true);
    return dir;
}

// The files that match the pattern in the export directory, in the order the search gives them.
std::vector<CStringA> FindExports(const CStringA& folder, const char* pattern, bool skipBookRolls) {
    // Directories are skipped, and so are book-roll names when skipBookRolls is set; a failed
    // search gives an empty list.
    std::vector<CStringA> found;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(folder + pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const CStringA path = folder + data.cFileName;
        if (skipBookRolls && IsBookRollName(path)) continue;
        found.push_back(path);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
}

// "2TRG" followed by three decimal digits.
bool HoldsAl3Marker(const std::wstring& text) {
    // Each occurrence is tried in turn, and the loop stops at the first one too close to the end
    // for three digits, since no later one can fit. The < 128 tests keep the digits ASCII:
    // "2TRG012" matches, "2TRGx12" does not.
    for (size_t at = text.find(L"2TRG"); at != std::wstring::npos; at = text.find(L"2TRG", at + 1)) {
        if (at + 7 > text.size()) return false;
        if (iswdigit(text[at + 4]) && iswdigit(text[at + 5]) && iswdigit(text[at + 6]) && text[at + 4] < 128 &&
            text[at + 5] < 128 && text[at + 6] < 128)
            return true;
    }
    return false;
}

bool IsBase64Character(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'+' || c == L'/';
}

// The EncryptData form: one to nine decimal digits, "X", then Base64 characters (as many as the
// length allows: all for short texts, a quarter up to 400, else 100).
bool IsEncryptDataForm(const std::wstring& text) {
    size_t x = 0;
    while (x < text.size() && x < 10 && text[x] >= L'0' && text[x] <= L'9') ++x;
    // No leading digit, ten or more of them, or any character but "X" after them rejects the text:
    // "12X..." passes this test, "12Y..." does not.
    if (x == 0 || x >= 10 || x >= text.size() || text[x] != L'X') return false;
    const size_t length = text.size();
    size_t end = length < 100 ? length - x - 1 : length < 400 ? length / 4 : 100;
    for (size_t i = x + 1; i < end && i < length; ++i)
        if (!IsBase64Character(text[i])) return false;
    return true;
}

// Blanks, control characters, quotes, "#", "<" and ">" percent-encoded: the parameters stay
// parameters of the one URL, whatever the caller passed.
CStringA EncodeUrlParameters(const CStringA& text) {
    // Example: a b"c becomes a%20b%22c. "&" and "=" pass unchanged, so the caller's text can still
    // carry several parameters.
    CStringA encoded;
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '#' || c == '<' || c == '>')
            encoded.AppendFormat("%%%02X", c);
        else
            encoded += static_cast<char>(c);
    }
    return encoded;
}

// Everything but the unreserved characters, as percent-encoded UTF-8.
CStringA PercentEncodeUtf8(const CStringA& text) {
    // The text goes from ANSI to UTF-16 to UTF-8 first, so a non-ASCII character becomes its UTF-8
    // bytes; "C:\x" gives "C%3A%5Cx".
    const std::string utf8 = ToUtf8(FromAnsi(text));
    CStringA encoded;
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            encoded += static_cast<char>(c);
        else
            encoded.AppendFormat("%%%02X", c);
    }
    return encoded;
}

CStringA BookRollServer() {
    // Sources are tried in order: the registry value (user, then machine), then the config file's
    // //BookRoll/ServerName, then the build's default. VerifyProtocolHTTPS then works on whichever
    // was chosen.
    CStringA server;
    GetCorvRegStringValue("BookRollServer", &server, CORVREG_USER_THEN_MACHINE);
    if (server.IsEmpty()) {
        CComPtr<IXMLDOMDocument> config;
        if (SUCCEEDED(ReadClientConfigFileDLL(&config, false)) && config)
            GetXmlNodeText("//BookRoll/ServerName", config, &server);
    }
    if (server.IsEmpty()) server = CORV_DEFAULT_BOOKROLL_SERVER;
    VerifyProtocolHTTPS(&server);
    return server;
}

HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnText(const CStringA& text, BSTR* out) {
    *out = text.AllocSysString();
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT WINAPI CRequest::UpdateRegistry(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVCLI_CLSID_Request)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_REQUEST, bRegister, entries);
}

HRESULT CRequest::FinalConstruct() {
    return CatchAtComBoundary("CRequest::FinalConstruct", [&]() -> HRESULT {
        // As in the export directory, m_agent is set only inside Protected-Mode Internet Explorer,
        // and a failing result fails the object's creation.
        return CreateAgentInProtectedMode(CLSID_RequestAgent, IID_IRequestAgent, reinterpret_cast<void**>(&m_agent),
                                          "CRequest", "RequestAgent", kLogError);
    });
}

HRESULT CRequest::CheckCaller() { return CheckScriptableCaller(m_spUnkSite, "CRequest", kLogError); }

// ---- queueing ----

STDMETHODIMP CRequest::EnqueueRequest(BSTR bstrExportFile, VARIANT varURLParams, BSTR* pbstrKeyFileName) {
    return CatchAtComBoundary("CRequest::EnqueueRequest", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrKeyFileName) return E_POINTER;
        *pbstrKeyFileName = nullptr;
        if (m_agent) return m_agent->EnqueueRequest(bstrExportFile, varURLParams, pbstrKeyFileName);
        CStringA name = Narrow(bstrExportFile);
        // A named call always logs and resets the count. An empty call logs only when the count
        // has reached kQuietPolls: after 750 silent empty calls, the 751st logs and sets it back
        // to 0.
        if (!name.IsEmpty() || g_emptyNameCounter == kQuietPolls) {
            RzUtilsLog(kLogTrace, "%s(%ls)", kEnqueue, bstrExportFile ? bstrExportFile : L"");
            g_emptyNameCounter = 0;
        } else {
            ++g_emptyNameCounter;
        }
        const CStringA exportDir = ExportDir();

        // An empty name prefers a book roll: the first DOVBookRoll*.* in the export directory, or
        // else, for product code 'E' only, the fixed file on drive C.
        if (name.IsEmpty()) {
            std::vector<CStringA> bookRolls = FindExports(exportDir, "DOVBookRoll*.*", false);
            if (!bookRolls.empty())
                name = bookRolls.front();
            else if (RzUtilsGetDOVProductCode() == 'E' && IsFile("c:\\DOVBookRoll.al3"))
                name = "c:\\DOVBookRoll.al3";
        }
        // A book roll that QueueBookRoll moved returns its new path as the result instead of a
        // key.
        if (IsBookRollName(name)) {
            RzUtilsLog(kLogTrace, "%s processing book roll file %s", kEnqueue, name.GetString());
            CStringA target;
            if (QueueBookRoll(name, &target)) {
                RzUtilsLog(kLogTrace, "%s normal exit", kEnqueue);
                return ReturnText(target, pbstrKeyFileName);
            }
            // The book-roll export stays where it is; it is never queued as a request.
        }

        // The caller's name is taken again, so a book roll found above is never queued as a
        // request, and a book-roll name the caller gave is dropped.
        name = Narrow(bstrExportFile);
        if (IsBookRollName(name)) name.Empty();
        // A name given without its extension is completed: "DOV123" tries DOV123, then DOV123.al3,
        // then DOV123.xml. When none exists, the directory is searched instead.
        if (!name.IsEmpty() && !IsFile(name)) {
            if (IsFile(name + ".al3"))
                name += ".al3";
            else if (IsFile(name + ".xml"))
                name += ".xml";
            else
                name.Empty();
        }
        std::vector<CStringA> candidates;
        if (!name.IsEmpty()) {
            candidates.push_back(name);
        } else {
            // The search is logged only on calls whose entry line was just written, which keeps
            // the quiet polls quiet.
            if (g_emptyNameCounter == 0) RzUtilsLog(kLogTrace, "%s searching %s for exports", kEnqueue, exportDir.GetString());
            // .al3 exports come before .xml ones, each group in search order, with book rolls left
            // out.
            for (const char* pattern : {"DOV*.al3", "DOV*.xml"}) {
                std::vector<CStringA> found = FindExports(exportDir, pattern, true);
                candidates.insert(candidates.end(), found.begin(), found.end());
            }
        }

        CStringA key;
        // Candidates are tried until one is queued. One that waits, is gone or is set aside passes
        // the turn to the next, so one call queues at most one export.
        for (const CStringA& candidate : candidates)
            if (QueueExport(candidate, varURLParams, &key) == ExportOutcome::Queued) break;
        RzUtilsLog(kLogTrace, "%s normal exit", kEnqueue);
        // When nothing was queued, key is empty and the page gets that empty text.
        return ReturnText(key, pbstrKeyFileName);
    });
}

CRequest::ExportOutcome CRequest::QueueExport(const CStringA& path, const VARIANT& urlParams, CStringA* key) {
    RzUtilsLog(kLogTrace, "FileExists: %s", path.GetString());
    RzUtilsLog(kLogTrace, "%s(%s, %d)", "CRequest::ReadExportOrKeyFile", path.GetString(), 0);
    ExportFile file;
    // Busy leaves the export untouched for a later call and Gone only reports it. Failed closes
    // the handle and falls through to the LastError test below.
    switch (file.Open(path)) {
        case ExportFile::OpenResult::Opened:
            break;
        case ExportFile::OpenResult::Busy:
            return ExportOutcome::Waiting;
        case ExportFile::OpenResult::Gone:
            RzUtilsLog(kLogError, "%s, file '%s' does not exist", "CRequest::ReadExportOrKeyFile", path.GetString());
            return ExportOutcome::Gone;
        case ExportFile::OpenResult::Failed:
            RzUtilsLog(kLogError, "%s open of export file '%s' failed, hr=0x%08lx", kEnqueue, path.GetString(),
                       static_cast<unsigned long>(HResultFromWin32Error(file.LastError())));
            file.Close();
            break;
    }

    bool taken = false;
    if (file.LastError() == 0) {
        const ULONGLONG size = file.Size();
        // A zero-length export less than kFreshEmptyExportMs (60 s) old may still be being
        // written, so it waits. An older one is logged and set aside below.
        if (size == 0) {
            const bool fresh = file.AgeMs() < kFreshEmptyExportMs;
            RzUtilsLog(kLogError, "CRequest::ReadExportOrKeyFile, zero length file '%s'", path.GetString());
            if (fresh) return ExportOutcome::Waiting;
        } else if (size > kMaxExportBytes) {
            RzUtilsLog(kLogError, "CRequest::ReadExportOrKeyFile, file '%s' is larger than %llu bytes", path.GetString(),
                       kMaxExportBytes);
        } else {
            // Out of memory leaves by exception: the export stays, whole and unread, for a later call.
            std::string bytes;
            std::wstring text;
            const WipeOnExit<std::string> wipeBytes(&bytes);
            const WipeOnExit<std::wstring> wipeText(&text);
            if (!file.ReadAll(&bytes)) {
                RzUtilsLog(kLogError, "CRequest::ReadExportOrKeyFile, read of request file '%s' failed, hr=0x%08lx",
                           path.GetString(), static_cast<unsigned long>(HResultFromWin32Error(file.LastError())));
            } else if (ExportText(path, bytes, &text)) {
                RzUtilsLog(kLogTrace, "EnqText Request");
                *key = CreateKeyFile(text, !text.empty() && text[0] == L'<');
                taken = !key->IsEmpty();
            }
        }
    }
    // Anything that did not become a key file (unread, too large, old and empty, undecodable, or
    // without a key) is closed and renamed aside by SetExportAside. A failed rename is only
    // logged, and the outcome is still SetAside.
    if (!taken) {
        file.Close();
        CStringA aside;
        if (SetExportAside(path, &aside))
            RzUtilsLog(kLogError, "%s set the export file '%s' aside as '%s'", kEnqueue, path.GetString(), aside.GetString());
        else
            RzUtilsLogError(GetLastError(), kLogError, "%s rename failed export file '%s'", kEnqueue, path.GetString());
        return ExportOutcome::SetAside;
    }

    // The key file is durable: from here the export goes, also if this process dies.
    const bool marked = file.MarkForDeletion();
    if (!marked)
        RzUtilsLogError(file.LastError(), kLogError, "%s delete export file '%s'", kEnqueue, path.GetString());
    // The URL carries "CVL_" followed by the key; RunRequest builds it.
    RunRequest("CVL_" + *key, urlParams);
    RzUtilsLog(kLogTrace, "EnqText Request Success");
    // The export's bytes are wiped before the handle closes. If the delete mark failed, the file
    // is then deleted by name.
    file.WipeAndClose();
    if (!marked && !DeleteFileA(path))
        RzUtilsLogError(GetLastError(), kLogError, "%s delete export file '%s'", kEnqueue, path.GetString());
    return ExportOutcome::Queued;
}

bool CRequest::ExportText(const CStringA& path, const std::string& bytes, std::wstring* text) {
    const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
    // XML exports are recognised by their first decoded character and parsed by ReadXmlExport;
    // anything else is decoded by its detected encoding and may then be deciphered.
    if (FirstCharacter(data, bytes.size()) == L'<') {
        CStringA error;
        const HRESULT hr = ReadXmlExport(data, bytes.size(), text, &error);
        // Out of memory becomes std::bad_alloc, which leaves QueueExport so the export stays for a
        // later call; other failures only return false and get the export set aside.
        if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
        if (FAILED(hr)) {
            RzUtilsLog(kLogError, "CRequest::ReadExportOrKeyFile, export file '%s' was not read: %s", path.GetString(),
                       error.GetString());
            return false;
        }
    } else {
        CComBSTR decoded;
        if (FAILED(BytesToBstrByEncoding(static_cast<unsigned long>(bytes.size()), data, &decoded.m_str)) || !decoded) {
            RzUtilsLog(kLogError, "CRequest::ReadExportOrKeyFile('%s') buffer alloc failed", path.GetString());
            throw std::bad_alloc();
        }
        // The copy runs inside CatchAtComBoundary so a failed allocation becomes an HRESULT; the
        // decoded buffer is then still zeroed before bad_alloc is thrown.
        const HRESULT copied = CatchAtComBoundary("CRequest::ReadExportOrKeyFile", [&]() -> HRESULT {
            text->assign(decoded.m_str, decoded.Length());
            return S_OK;
        });
        SecureZeroMemory(decoded.m_str, decoded.Length() * sizeof(wchar_t));
        if (FAILED(copied)) throw std::bad_alloc();
        std::wstring clear;
        const WipeOnExit<std::wstring> wipeClear(&clear);
        bool deciphered = false;
        const HRESULT hr = DecryptExportBuffer(*text, &clear, &deciphered);
        if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
        if (FAILED(hr)) return false;
        // Deciphered text replaces the read text, whose old contents are wiped first. Text that
        // needed no deciphering is kept as decoded.
        if (deciphered) {
            Wipe(text);
            text->swap(clear);
        }
    }
    // Empty text or an embedded NUL is refused for both kinds, and the export is then set aside.
    if (text->empty() || text->find(L'\0') != std::wstring::npos) {
        RzUtilsLog(kLogError, "CRequest::ReadExportOrKeyFile, export file '%s' holds no text or a NUL", path.GetString());
        return false;
    }
    RzUtilsLog(kLogTrace, "CRequest::ReadExportOrKeyFile nbytes = %d", static_cast<int>(bytes.size()));
    return true;
}

HRESULT CRequest::DecryptExportBuffer(const std::wstring& text, std::wstring* clear, bool* deciphered) {
    if (!clear || !deciphered) return E_POINTER;
    clear->clear();
    *deciphered = false;
    // Empty text gives S_FALSE with nothing deciphered.
    if (text.empty()) return S_FALSE;
    // Text comes back as it is (S_OK, *deciphered false) for product 'E', for text holding an AL3
    // marker, and for text not in the EncryptData form.
    if (RzUtilsGetDOVProductCode() == 'E' || HoldsAl3Marker(text) || !IsEncryptDataForm(text)) return S_OK;

    HRESULT hr = S_OK;
    // The EFS object is created on first need and kept in m_efs, so later exports of this object
    // reuse it.
    if (!m_efs) {
        hr = m_efs.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_ALL);
        if (FAILED(hr)) {
            RzUtilsLog(kLogError, "%s EFS creation failed; hr=0x%08lx", "CRequest::DecryptExportBuffer",
                       static_cast<unsigned long>(hr));
            return hr;
        }
    }
    const CComBSTR encrypted(static_cast<int>(text.size()), text.data());
    const CComBSTR none(L"");
    CComBSTR result;
    hr = m_efs->DecryptData(none, none, encrypted, &result);
    // A successful call with empty output counts as E_FAIL, so an empty clear text is never taken
    // as deciphered.
    if (SUCCEEDED(hr) && result.Length() == 0) hr = E_FAIL;
    if (FAILED(hr)) {
        RzUtilsLog(kLogError, "%s DecryptDataV5 failed; hr=0x%08lx", "CRequest::DecryptExportBuffer",
                   static_cast<unsigned long>(hr));
        return hr;
    }
    // As in ExportText, a failed copy becomes an HRESULT so the clear result is zeroed before the
    // failure is reported.
    const HRESULT copied = CatchAtComBoundary("CRequest::DecryptExportBuffer", [&]() -> HRESULT {
        clear->assign(result.m_str, result.Length());
        return S_OK;
    });
    SecureZeroMemory(result.m_str, result.Length() * sizeof(wchar_t));
    if (FAILED(copied)) {
        RzUtilsLog(kLogError, "%s DecryptDataV5 post allocation failed", "CRequest::DecryptExportBuffer");
        return E_OUTOFMEMORY;
    }
    *deciphered = true;
    return S_OK;
}

STDMETHODIMP CRequest::EnqueueTextRequest(BSTR bstrExportText, VARIANT varURLParams, BSTR* pbstrKeyFileName) {
    return CatchAtComBoundary("CRequest::EnqueueTextRequest", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrKeyFileName) return E_POINTER;
        *pbstrKeyFileName = nullptr;
        if (m_agent) return m_agent->EnqueueTextRequest(bstrExportText, varURLParams, pbstrKeyFileName);
        RzUtilsLog(kLogTrace, "CRequest::EnqueueTextRequest");
        const UINT length = bstrExportText ? SysStringLen(bstrExportText) : 0;
        // Null and empty text both give E_INVALIDARG. So does an embedded NUL, found by checking
        // the full SysStringLen length.
        if (length == 0) return E_INVALIDARG;
        const std::wstring text(bstrExportText, length);
        if (text.find(L'\0') != std::wstring::npos) return E_INVALIDARG;
        // text is at least one character long here, and a leading "<" makes the key file XML.
        const CStringA key = CreateKeyFile(text, text[0] == L'<');
        if (key.IsEmpty()) return E_FAIL;
        // No export file is involved: the key file is written, the page opened and the key
        // returned.
        RunRequest("CVL_" + key, varURLParams);
        return ReturnText(key, pbstrKeyFileName);
    });
}

bool CRequest::Protect(const std::string& clear, std::string* blob) {
    // DPAPI protection bound to the current user with no prompt allowed. On failure GetLastError
    // holds the reason, which the caller reads.
    DATA_BLOB in = {static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
    DATA_BLOB out = {};
    if (!CryptProtectData(&in, L"Corvanelink Export", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    // The API's output buffer is copied into blob and then released with LocalFree, as
    // CryptProtectData requires.
    blob->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

CStringA CRequest::CreateKeyFile(const std::wstring& text, bool xml) {
    // An empty key from NewRequestKey ends the call with an empty result, the failure signal every
    // caller tests.
    const CStringA key = NewRequestKey(xml);
    if (key.IsEmpty()) return CStringA();
    CStringA version;
    RzUtilsGetInstalledVersion(&version, false);
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    std::wstring content = RequestKeyFileText(FromAnsi(version), FromAnsi(key), FromAnsi(ExportTimeText(now).c_str()),
                                              text, xml);
    const WipeOnExit<std::wstring> wipeContent(&content);
    // The clear text lives in content and clear only until Protect; each is wiped right after use
    // and again on exit by WipeOnExit.
    std::string clear = KeyFileBytes(content);
    const WipeOnExit<std::string> wipeClear(&clear);
    Wipe(&content);
    std::string blob;
    const bool protectedOk = Protect(clear, &blob);
    // GetLastError is read at once, before Wipe and logging can change it.
    const DWORD protectError = GetLastError();
    Wipe(&clear);
    if (!protectedOk) {
        RzUtilsLogError(protectError, kLogError, "CRequest::CreateKeyFile CryptProtectData");
        return CStringA();
    }

    const CStringA path = ExportDir() + key;
    // The blob is written to <key>.tmp and renamed only after a complete, flushed write, so the
    // key file appears under its name whole or not at all.
    const CStringA temp = path + ".tmp";
    {
        // Opened with no sharing and CREATE_ALWAYS, so a leftover .tmp of the same key is
        // replaced.
        CScopedHandle file(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) {
            RzUtilsLog(kLogError, "CRequest::CreateKeyFile create of '%s' failed: hr=0x%08lx", temp.GetString(),
                       static_cast<unsigned long>(HResultFromWin32Error(GetLastError())));
            return CStringA();
        }
        RzUtilsLog(kLogTrace, "CRequest::CreateKeyFile created file: %s", temp.GetString());
        DWORD written = 0;
        if (!WriteFile(file.Get(), blob.data(), static_cast<DWORD>(blob.size()), &written, nullptr) ||
            written != blob.size() || !FlushFileBuffers(file.Get())) {
            RzUtilsLog(kLogError, "CRequest::CreateKeyFile write failed: hr=0x%08lx",
                       static_cast<unsigned long>(HResultFromWin32Error(GetLastError())));
            file.Close();
            DeleteFileA(temp);
            return CStringA();
        }
        RzUtilsLog(kLogTrace, "CRequest::CreateKeyFile write size: %d", static_cast<int>(written));
    }
    // MoveFileExA without MOVEFILE_REPLACE_EXISTING does not replace an existing key file. On any
    // failure the temporary file is removed and the empty result returned.
    if (!MoveFileExA(temp, path, MOVEFILE_WRITE_THROUGH)) {
        RzUtilsLog(kLogError, "CRequest::CreateKeyFile create of '%s' failed: hr=0x%08lx", path.GetString(),
                   static_cast<unsigned long>(HResultFromWin32Error(GetLastError())));
        DeleteFileA(temp);
        return CStringA();
    }
    return key;
}

void CRequest::RunRequest(const CStringA& key, const VARIANT& webParams) {
    CStringA url;
    RzUtilsGetCorvServerURL(&url);
    // Example: server URL S, key CVL_K and parameters "a=1 b" give S?KEY=CVL_K&a=1%20b. Parameters
    // that are not a non-empty BSTR are left off.
    url += "?KEY=" + key;
    if (webParams.vt == VT_BSTR && SysStringLen(webParams.bstrVal) != 0)
        url += "&" + EncodeUrlParameters(Narrow(webParams.bstrVal));
    BrowseToURL(0x10, url, "CRequest::RunRequest");
}

bool CRequest::QueueBookRoll(const CStringA& path, CStringA* target) {
    const CStringA exportDir = ExportDir();
    // A fresh name every time: an existing file is never replaced.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char temp[MAX_PATH + 1] = {};
        // With a zero unique value, GetTempFileNameA creates an empty ABRxxxx.tmp file. It is
        // deleted and ".enc" appended, so the target is, for example, ABR1A.tmp.enc.
        if (!GetTempFileNameA(exportDir, "ABR", 0, temp)) {
            RzUtilsLogError(GetLastError(), kLogError, "%s GetTempFileName(%s)", kEnqueue, exportDir.GetString());
            return false;
        }
        DeleteFileA(temp);
        *target = CStringA(temp) + ".enc";
        // A taken target name uses up one of 100 attempts; after 100, the export stays where it is
        // and false is returned.
        if (GetFileAttributesA(*target) != INVALID_FILE_ATTRIBUTES) continue;
        // MoveFileA does not overwrite, so a target that appeared since the check makes the move
        // fail.
        if (!MoveFileA(path, *target)) {
            RzUtilsLogError(GetLastError(), kLogError, "%s move of book roll file '%s' to '%s'", kEnqueue, path.GetString(),
                            target->GetString());
            return false;
        }
        CStringA productCode;
        // A product code of 0 sends an empty productcode parameter.
        if (char code = RzUtilsGetDOVProductCode()) productCode = CStringA(code);
        const CStringA url = BookRollServer() + "/BookRoll/?path=" + PercentEncodeUtf8(*target) +
                             "&productcode=" + PercentEncodeUtf8(productCode);
        BrowseToURL(0x10, url, "CRequest::EnqueueRequest Book Roll");
        return true;
    }
    return false;
}

// ---- the page's side ----

bool CRequest::ReadKeyFile(const CStringA& path, std::wstring* text) {
    RzUtilsLog(kLogTrace, "%s(%s, %d)", "CRequest::ReadExportOrKeyFile", path.GetString(), 1);
    // Opened without sharing, so the open fails while another handle holds the file.
    CScopedHandle file(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        RzUtilsLog(kLogError, "%s, file '%s' does not exist", "CRequest::ReadExportOrKeyFile", path.GetString());
        return false;
    }
    LARGE_INTEGER size = {};
    // Empty files and files over 4 × kMaxExportBytes (256 MiB) are refused without a log line.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || static_cast<ULONGLONG>(size.QuadPart) > 4 * kMaxExportBytes)
        return false;
    std::string blob(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    // One ReadFile must return the whole file; a short read fails.
    if (!ReadFile(file.Get(), &blob[0], static_cast<DWORD>(blob.size()), &got, nullptr) || got != blob.size()) {
        RzUtilsLog(kLogError, "%s, read of request file '%s' failed, hr=0x%08lx", "CRequest::ReadExportOrKeyFile",
                   path.GetString(), static_cast<unsigned long>(HResultFromWin32Error(GetLastError())));
        return false;
    }
    DATA_BLOB in = {static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(&blob[0])};
    DATA_BLOB out = {};
    // CryptUnprotectData succeeds only for the user whose CryptProtectData wrote the blob.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        RzUtilsLogError(GetLastError(), kLogError, "CRequest::ReadExportOrKeyFile CryptUnprotectData");
        return false;
    }
    const bool decoded = KeyFileText(out.pbData, out.cbData, text);
    // The decrypted bytes are zeroed before LocalFree releases them, and the result is
    // KeyFileText's.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return decoded;
}

STDMETHODIMP CRequest::RequestContent(BSTR bstrKey, BSTR* pbstrFileContent) {
    return CatchAtComBoundary("CRequest::RequestContent", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrFileContent) return E_POINTER;
        *pbstrFileContent = nullptr;
        if (m_agent) return m_agent->RequestContent(bstrKey, pbstrFileContent);
        RzUtilsLog(kLogTrace, "CRequest::RequestContent(%ls)", bstrKey ? bstrKey : L"");
        // IsRequestKeyBase checks the key before it becomes part of a path, so only
        // <exportdir><key><kKeyFileSuffix> is read.
        if (!IsRequestKeyBase(bstrKey, bstrKey ? SysStringLen(bstrKey) : 0)) return E_INVALIDARG;
        std::wstring text;
        if (!ReadKeyFile(ExportDir() + Narrow(bstrKey) + kKeyFileSuffix, &text)) return E_FAIL;
        HRESULT hr = ReturnText(text, pbstrFileContent);
        // The local copy is wiped once the BSTR holds the text.
        Wipe(&text);
        return hr;
    });
}

STDMETHODIMP CRequest::RequestComplete(BSTR bstrKey) {
    return CatchAtComBoundary("CRequest::RequestComplete", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agent) return m_agent->RequestComplete(bstrKey);
        if (!IsRequestKeyBase(bstrKey, bstrKey ? SysStringLen(bstrKey) : 0)) return E_INVALIDARG;
        const CStringA path = ExportDir() + Narrow(bstrKey) + kKeyFileSuffix;
        // A missing key file and a failed delete both still return S_OK; a failed delete is only
        // logged.
        if (IsFile(path)) {
            RzUtilsLog(kLogTrace, "CRequest::RequestComplete deleting '%s'", path.GetString());
            if (!DeleteFileA(path))
                RzUtilsLogError(GetLastError(), kLogError, "CRequest::RequestComplete delete of '%s'", path.GetString());
        }
        return S_OK;
    });
}

STDMETHODIMP CRequest::UploadFile(BSTR bstrFQFileName, BSTR bstrUploadScript, BSTR bstrScriptParameters) {
    return CatchAtComBoundary("CRequest::UploadFile", [&]() -> HRESULT {
        // The caller's page is judged here: the agent cannot see it.
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agent) return m_agent->UploadFile(bstrFQFileName, bstrUploadScript, bstrScriptParameters);
        // Built once per process; it differs from the export directory's by its log category and
        // the "BRU" tag.
        static const UploadScriptCaller kCaller = {"CRequest::UploadFile", 0x10, "BRU"};
        return RunUploadScript(kCaller, bstrFQFileName, bstrUploadScript, bstrScriptParameters);
    });
}

// ---- the diary of a request, built with the diary records ----

char CRequest::DiaryProduct(bool fresh) {
    const DWORD now = GetTickCount();
    // The product code is cached for 1000 ms of GetTickCount, and the unsigned difference stays
    // right across the counter's wrap. fresh forces a new read.
    if (fresh || m_diaryProductReadAt == 0 || now - m_diaryProductReadAt >= 1000) {
        m_diaryProduct = RzUtilsGetDOVProductCode();
        // now | 1 keeps the stamp nonzero, since 0 means never read: a tick of 5000 is stored as
        // 5001.
        m_diaryProductReadAt = now | 1;
    }
    return m_diaryProduct;
}

STDMETHODIMP CRequest::LogRequestOpen(BSTR bstrKeyFileBase, BOOL* pboolOpened) {
    return CatchAtComBoundary("CRequest::LogRequestOpen", [&]() -> HRESULT {
        static const char kOpen[] = "CRequest::LogRequestOpen";
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pboolOpened) return E_POINTER;
        *pboolOpened = FALSE;
        if (m_agent) {
            // The agent's object keeps the key file's message; the records start here again.
            m_diary.StartRecords();
            return m_agent->LogRequestOpen(bstrKeyFileBase, pboolOpened);
        }
        // Without an agent, a product that has no diary gives E_UNEXPECTED before any argument is
        // looked at.
        if (!diary::ProductHasDiary(DiaryProduct(true))) return E_UNEXPECTED;
        const UINT keyLength = bstrKeyFileBase ? SysStringLen(bstrKeyFileBase) : 0;
        if (keyLength == 0) {
            RzUtilsLog(kLogDiaryError, "%s blank key", kOpen);
            return E_INVALIDARG;
        }
        // Only a request's own key names a file: nothing else of the caller's text reaches a path.
        if (!IsRequestKeyBase(bstrKeyFileBase, keyLength)) {
            RzUtilsLog(kLogDiaryError, "%s invalid key", kOpen);
            return E_INVALIDARG;
        }
        // With the diary off, the result is S_OK with *pboolOpened FALSE, the same as for an
        // unreadable key file, so callers read the flag, not the result.
        if (!RzUtilsGetDiaryOnFlag()) {
            RzUtilsLog(kLogDiaryTrace, "%s, Diary is off", kOpen);
            return S_OK;
        }
        const CStringA path = ExportDir() + Narrow(bstrKeyFileBase) + kKeyFileSuffix;
        RzUtilsLog(kLogDiaryTrace, "%s, key file: %s", kOpen, path.GetString());
        std::wstring text;
        if (!ReadKeyFile(path, &text)) {
            RzUtilsLog(kLogDiaryError, "%s error reading key file '%s'", kOpen, path.GetString());
            return S_OK;
        }
        // The key file's text goes to the diary as ANSI, and both copies are wiped after Open.
        std::string message = ToAnsi(text);
        Wipe(&text);
        // Only the low 16 bits, as a VARIANT_BOOL: what callers of this interface have always read.
        if (m_diary.Open(message, path)) *reinterpret_cast<VARIANT_BOOL*>(pboolOpened) = VARIANT_TRUE;
        Wipe(&message);
        return S_OK;
    });
}

STDMETHODIMP CRequest::LogRequestWrite(BSTR bstrTranType, VARIANT varComment) {
    return CatchAtComBoundary("CRequest::LogRequestWrite", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        const std::wstring type(bstrTranType ? bstrTranType : L"", bstrTranType ? SysStringLen(bstrTranType) : 0);
        std::wstring comment;
        // A comment that is not a non-null BSTR is written as empty.
        if (varComment.vt == VT_BSTR && varComment.bstrVal) comment.assign(varComment.bstrVal, SysStringLen(varComment.bstrVal));
        RzUtilsLog(kLogDiaryTrace, "CRequest::LogRequestWrite(%ls, '%ls')", type.c_str(), comment.c_str());
        if (!diary::ProductHasDiary(DiaryProduct(false))) return E_UNEXPECTED;
        // There is no agent branch: with an agent, the records collect in this object's m_diary
        // and reach the agent at close through CloseThroughAgent.
        return m_diary.Write(type, comment);
    });
}

STDMETHODIMP CRequest::LogRequestClose() {
    return CatchAtComBoundary("CRequest::LogRequestClose", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agent) return CloseThroughAgent(false);
        // The product code is read fresh for the close and passed to m_diary.Close together with
        // the export directory.
        const char product = DiaryProduct(true);
        if (!diary::ProductHasDiary(product)) return E_UNEXPECTED;
        return m_diary.Close(product, ExportDir());
    });
}

STDMETHODIMP CRequest::LogRequestWriteTranComment(BSTR bstrTranType, BSTR bstrComment) {
    return CatchAtComBoundary("CRequest::LogRequestWriteTranComment", [&]() -> HRESULT {
        // A null comment becomes an empty BSTR VARIANT, so LogRequestWrite sees VT_BSTR either
        // way.
        CComVariant comment(bstrComment ? bstrComment : L"");
        return LogRequestWrite(bstrTranType, comment);
    });
}

STDMETHODIMP CRequest::LogRequestCloseEncrypt() {
    return CatchAtComBoundary("CRequest::LogRequestCloseEncrypt", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agent) return CloseThroughAgent(true);
        // Without an agent this is LogRequestClose itself; only the agent path tells the two
        // closes apart.
        return LogRequestClose();
    });
}

HRESULT CRequest::CloseThroughAgent(bool encrypt) {
    // Once shipped, the records belong to the agent's transaction (it appends them whatever its
    // close gives), so they are not sent again.
    const std::string records = m_diary.TakeRecords();
    std::wstring wide;
    // The records are ANSI and are converted with the system code page into the UTF-16 the agent's
    // BSTR carries.
    FromCodePage(CP_ACP, reinterpret_cast<const BYTE*>(records.data()), records.size(), &wide, false);
    CComBSTR text;
    text.Attach(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
    // The records were already taken from m_diary, so on this failure they are not sent.
    if (!text) return E_OUTOFMEMORY;
    return encrypt ? m_agent->LogRequestCloseEncrypt(text) : m_agent->LogRequestClose(text);
}

STDMETHODIMP CRequest::PrivAppendLogText(BSTR text) {
    return CatchAtComBoundary("CRequest::PrivAppendLogText", [&]() -> HRESULT {
        // Null text appends nothing; other text is converted to ANSI and added to the records
        // m_diary holds.
        if (text) m_diary.Append(ToAnsi(std::wstring(text, SysStringLen(text))));
        return S_OK;
    });
}

OBJECT_ENTRY_AUTO(CLSID_Request, CRequest)
