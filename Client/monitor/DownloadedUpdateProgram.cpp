/*
 * Reads the update program's file name from the client configuration, joins it to the installation
 * folder and deletes it, retrying while the file is locked. Each missing piece ends the call
 * quietly, except a name that is not bare, which is logged.
 */
#include "DownloadedUpdateProgram.h"

#include <atlbase.h>
#include <atlstr.h>

#include "BareFileName.h"
#include "ClientConfig.h"
#include "RzUtils.h"

namespace {

// 50 tries 10 ms apart means at most 49 sleeps, about half a second, all on the caller's thread.
const int kDeleteAttempts = 50;
const DWORD kDeleteIntervalMs = 10;
const CorvLogLevel kUpdateLogLevel = 0x30000008;

// Returns an empty name on any failure: no node, a node that is not an element, no attribute, or a
// value that is not a string.
CStringA LocalNameOfUpdateProgram(IXMLDOMDocument* document) {
    CComPtr<IXMLDOMNode> node;
    if (document->selectSingleNode(CComBSTR(L"//AutoUpdate/UpdateProgram"), &node) != S_OK || !node) return "";
    CComQIPtr<IXMLDOMElement> element(node);
    CComVariant value;
    if (!element || element->getAttribute(CComBSTR(L"LocalName"), &value) != S_OK || value.vt != VT_BSTR) return "";
    return CStringA(value.bstrVal);
}

}  // namespace

// A missing file counts as deleted. Attempts are counted from 1, so an attempts value of 1 or less
// tries once. The last GetLastError is left for the caller's log line.
bool DeleteFileRetrying(const char* pszPath, int attempts, DWORD intervalMs) {
    for (int attempt = 1;; ++attempt) {
        if (DeleteFileA(pszPath) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        if (attempt >= attempts) return false;
        Sleep(intervalMs);
    }
}

void DeleteDownloadedUpdateProgram() {
    CComPtr<IXMLDOMDocument> document;
    if (FAILED(ReadClientConfigFileDLL(&document, true)) || !document) return;
    const CStringA localName = LocalNameOfUpdateProgram(document);
    if (localName.IsEmpty()) return;
    if (!IsBareFileName(localName)) {
        RzUtilsLog(8, "Update program name '%s' is not a plain file name; nothing deleted", localName.GetString());
        return;
    }
    CStringA folder;
    RzUtilsGetInstallDir(&folder);
    if (folder.IsEmpty()) return;
    if (folder.Right(1) != "\\") folder += "\\";
    const CStringA path = folder + localName;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (DeleteFileRetrying(path, kDeleteAttempts, kDeleteIntervalMs))
        RzUtilsLog(kUpdateLogLevel, "Deleted downloaded update program '%s'", path.GetString());
    else
        RzUtilsLogError(GetLastError(), 8, "Unable to delete downloaded update program '%s'", path.GetString());
}
