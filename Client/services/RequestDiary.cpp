/*
 * Collects a request's diary. Open cuts the log text and the trailer out of a key file's clear
 * text, and Write appends numbered remark records to the log text. Close writes log text plus
 * trailer through WriteDiaryFile and then starts the import. m_records counts the records of the
 * current transaction, and both Open and StartRecords reset it. Both texts are cleared only after
 * a successful write.
 */
#include "RequestDiary.h"

#include "DiaryFile.h"
#include "DiaryRemarkRecord.h"
#include "RzUtils.h"
#include "WideText.h"

namespace diary {

namespace {

const CorvLogLevel kLogError = 0x00000020;
const CorvLogLevel kLogTrace = 0x30000020;
const char kOpen[] = "CRequest::LogRequestOpen";
const int kMaxRecords = 99;

}  // namespace

bool RequestDiary::Open(const std::string& keyText, const CStringA& keyPath) {
    m_records = 0;
    // For example, "..1MHGabc3MTGxyz]]>" gives the log text "1MHGabc" and the trailer "3MTGxyz";
    // "3MTG" and "]]" are each searched only from the marker found before them.
    const size_t header = keyText.find("1MHG");
    if (header == std::string::npos) {
        RzUtilsLog(kLogError, "%s invalid key file '%s': 1MHG not found", kOpen, keyPath.GetString());
        return false;
    }
    const size_t trailer = keyText.find("3MTG", header);
    if (trailer == std::string::npos) {
        RzUtilsLog(kLogError, "%s invalid key file '%s': 3MTG not found", kOpen, keyPath.GetString());
        return false;
    }
    m_logText = keyText.substr(header, trailer - header);
    const size_t end = keyText.find("]]", trailer);
    if (end == std::string::npos) {
        RzUtilsLog(kLogError, "%s invalid key file '%s': CDATA end marker not found", kOpen, keyPath.GetString());
        return false;
    }
    m_trailer = keyText.substr(trailer, end - trailer);
    RzUtilsLog(kLogTrace, "%s returning TRUE", kOpen);
    return true;
}

HRESULT RequestDiary::Write(const std::wstring& tranType, const std::wstring& comment) {
    const std::string type = ToAnsi(tranType), remark = ToAnsi(comment);
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    std::string record;
    // Characters are counted first; a code page of double-byte characters may still make a text
    // too long for its field, which the record refuses as well.
    if (tranType.empty() || tranType.size() > kMaxTranTypeLength || comment.size() > kMaxCommentLength ||
        type.size() > kMaxTranTypeLength || remark.size() > kMaxCommentLength ||
        tranType.find(L'\0') != std::wstring::npos || comment.find(L'\0') != std::wstring::npos) {
        RzUtilsLog(kLogError, "CRequest::LogRequestWrite, Tran Type '%ls' invalid length (should be 1-5 characters)",
                   tranType.c_str());
        return E_INVALIDARG;
    }
    // The counter is raised before the record is built, so record numbers run from 1 to 99, and
    // the 100th Write and every later one fail until Open or StartRecords runs.
    if (++m_records > kMaxRecords) return E_INVALIDARG;
    if (!DiaryRemarkRecord(m_records, type, remark, now, &record)) return E_INVALIDARG;
    m_logText += record;
    return S_OK;
}

void RequestDiary::StartRecords() {
    m_records = 0;
    m_logText.clear();
    m_trailer.clear();
}

std::string RequestDiary::TakeRecords() {
    std::string records;
    records.swap(m_logText);
    return records;
}

HRESULT RequestDiary::Close(char product, const CStringA& exportDir) {
    // S_FALSE only when both texts are empty; a trailer on its own is still written.
    if (m_logText.empty() && m_trailer.empty()) return S_FALSE;
    CStringA path;
    const HRESULT hr = WriteDiaryFile(product, exportDir, m_logText + m_trailer, &path);
    if (FAILED(hr)) return hr;
    m_logText.clear();
    m_trailer.clear();
    // For product 'H' the file is written, but no import is started.
    if (product != 'H') StartDiaryImport(product, path);
    return S_OK;
}

}  // namespace diary
