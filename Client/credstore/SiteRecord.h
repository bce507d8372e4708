// The site record: the value text of a store record, four fields in the order user name, password,
// PIN, comment. Each field is its byte length in decimal, one blank and its bytes; the next field
// follows at once and nothing follows the last. "u", "pw", "" and "c" give "1 u2 pw0 1 c".
#pragma once

#include <windows.h>

#include <atlstr.h>

#include <memory>
#include <stddef.h>

// Room a record buffer keeps beyond the bytes of its fields (for the four lengths, blanks and NUL).
const int kSiteRecordSlack = 200;

// Writes the four fields into a new zero-terminated buffer of *sizeHint bytes (200 plus the four
// byte lengths). Returns null, with *sizeHint 0, when the buffer cannot be allocated.
std::unique_ptr<char[]> BuildSiteRecord(const CStringA& userName, const CStringA& password,
                                        const CStringA& pin, const CStringA& comment, int* sizeHint);

// Writes one field at position, followed by a zero byte, and moves position past the field (not
// past the zero). Writes nothing and returns false when the field and its zero do not fit in
// capacity bytes.
bool AppendRecordField(char* buffer, size_t capacity, size_t& position, const CStringA& field);

// Reads the four fields after any leading white space. A malformed record (a length without digits
// or without the blank right after them, or one that runs past the end of the text) gives false: the
// fields read before the fault keep their values and the others are empty. Anything after the last
// field is ignored.
bool ParseSiteRecord(const CStringA& record, CStringA& userName, CStringA& password, CStringA& pin,
                     CStringA& comment);

// Reads one field at position, which must not lie beyond end, and moves position past it. On a
// malformed field the field is empty, position is unchanged and the result is false.
bool ParseRecordField(CStringA& field, const char*& position, const char* end);
