/*
 * Formats one remark record with snprintf after checking that every field fits, so the result is
 * exactly 195 characters or the call fails.
 */
#include "DiaryRemarkRecord.h"

#include <stdio.h>

namespace diary {

namespace {

bool EqualsNoCase(const std::string& text, const char* word) { return lstrcmpiA(text.c_str(), word) == 0; }

}  // namespace

bool DiaryRemarkRecord(int number, const std::string& tranType, const std::string& comment, const SYSTEMTIME& now,
                       std::string* record) {
    if (number < 1 || number > 99) return false;
    if (tranType.empty() || tranType.size() > kMaxTranTypeLength || comment.size() > kMaxCommentLength) return false;
    // A NUL would end the formatted text early and shift every later field.
    if (tranType.find('\0') != std::string::npos || comment.find('\0') != std::string::npos) return false;
    const bool quote = EqualsNoCase(tranType, "CVBQ");
    // The comparison ignores case, so "cvbq" and "Pch" also set the flag to 'Y'.
    const char flag = quote || EqualsNoCase(tranType, "PCH") ? 'Y' : ' ';
    // A quote ("CVBQ") gets comment code "05" even when its comment is empty.
    const char* commentCode = !comment.empty() || quote ? "05" : "  ";
    char text[kRemarkRecordLength + 1] = {};
    const int n = snprintf(text, sizeof text, "5RMK195   F200%02d5BPIF10001      %02d%c%-5s     Corvanelink %02u/%02u/%04u%02u:%02u:%02u%2s%-118s",
                           number, number, flag, tranType.c_str(), static_cast<unsigned>(now.wMonth),
                           static_cast<unsigned>(now.wDay), static_cast<unsigned>(now.wYear),
                           static_cast<unsigned>(now.wHour), static_cast<unsigned>(now.wMinute),
                           static_cast<unsigned>(now.wSecond), commentCode, comment.c_str());
    // The field widths add up to 195 only when each field fits. A year of 10000 prints five
    // digits, n becomes 196 and the record is refused, as is any output cut short by the 196-byte
    // buffer.
    if (n != static_cast<int>(kRemarkRecordLength)) return false;
    record->assign(text, kRemarkRecordLength);
    return true;
}

}  // namespace diary
