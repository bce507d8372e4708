// One remark record of an AL3 diary: a fixed-width "5RMK" group of 195 characters, no line end.
#pragma once

#include <windows.h>

#include <string>

namespace diary {

const size_t kRemarkRecordLength = 195;
const size_t kMaxTranTypeLength = 5;
const size_t kMaxCommentLength = 118;

// The record of one transaction line. The type (1 to 5 bytes) and the comment (at most 118
// bytes) are 8-bit texts in the system code page; false, with nothing written, when either does
// not fit its field. The record number has two digits (1 to 99).
bool DiaryRemarkRecord(int number, const std::string& tranType, const std::string& comment, const SYSTEMTIME& now,
                       std::string* record);

}  // namespace diary
