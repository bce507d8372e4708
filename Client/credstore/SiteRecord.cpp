/*
 * Writes and reads the length-prefixed site record. BuildSiteRecord sizes one buffer for all four
 * fields plus slack and appends them in order with AppendRecordField, which advances a shared
 * position. ParseSiteRecord walks a copy of the text with ParseRecordField; each call takes one
 * field and moves the pointer to the next.
 */
#include "SiteRecord.h"

#include <stdio.h>
#include <string.h>

#include <new>

namespace {

// Space, tab, line feed, vertical tab, form feed and carriage return.
bool IsBlankOrControlSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::unique_ptr<char[]> BuildSiteRecord(const CStringA& userName, const CStringA& password,
                                        const CStringA& pin, const CStringA& comment, int* sizeHint) {
    *sizeHint = 0;
    const CStringA* fields[] = {&userName, &password, &pin, &comment};
    long long size = kSiteRecordSlack;
    for (const CStringA* field : fields) size += field->GetLength();
    // Four lengths near the int maximum could sum past it, and such a size could not be returned
    // in *sizeHint.
    if (size > 0x7FFFFFFF) return nullptr;

    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!buffer) return nullptr;
    size_t position = 0;
    buffer[0] = 0;
    for (const CStringA* field : fields) {
        // Cannot fail: the slack holds four lengths of at most ten digits, their blanks and the NUL.
        AppendRecordField(buffer.get(), static_cast<size_t>(size), position, *field);
    }
    *sizeHint = static_cast<int>(size);
    return buffer;
}

bool AppendRecordField(char* buffer, size_t capacity, size_t& position, const CStringA& field) {
    char length[16];
    int digits = _snprintf(length, sizeof length, "%d", field.GetLength());
    if (digits <= 0 || static_cast<size_t>(digits) >= sizeof length) return false;
    size_t needed = static_cast<size_t>(digits) + 1 + static_cast<size_t>(field.GetLength()) + 1;
    // Testing position first keeps the subtraction from wrapping. For "pw" at position 3 with
    // capacity 10, needed is 1+1+2+1 = 5 and 7 bytes remain.
    if (position > capacity || capacity - position < needed) return false;

    char* out = buffer + position;
    memcpy(out, length, digits);
    out += digits;
    *out++ = ' ';
    memcpy(out, field.GetString(), field.GetLength());
    out += field.GetLength();
    *out = 0;
    // Position ends on the NUL, so the next field overwrites it and the buffer stays terminated
    // after every append.
    position = static_cast<size_t>(out - buffer);
    return true;
}

bool ParseSiteRecord(const CStringA& record, CStringA& userName, CStringA& password, CStringA& pin,
                     CStringA& comment) {
    // A copy, so that the record may be one of the fields it fills.
    const CStringA text(record);
    CStringA* fields[] = {&userName, &password, &pin, &comment};
    for (CStringA* field : fields) field->Empty();

    const char* position = text.GetString();
    const char* end = position + text.GetLength();
    while (position < end && IsBlankOrControlSpace(*position)) ++position;
    for (CStringA* field : fields) {
        if (!ParseRecordField(*field, position, end)) return false;
    }
    return true;
}

bool ParseRecordField(CStringA& field, const char*& position, const char* end) {
    field.Empty();
    const char* p = position;
    size_t length = 0;
    bool anyDigit = false;
    while (p < end && *p >= '0' && *p <= '9') {
        length = length * 10 + static_cast<size_t>(*p - '0');
        // Longer than any text this call can be given: stop before the number overflows.
        if (length > static_cast<size_t>(end - position)) return false;
        anyDigit = true;
        ++p;
    }
    if (!anyDigit || p >= end || *p != ' ') return false;
    ++p;
    // For "2 pw", the digits give 2, the blank is skipped, and two bytes must remain after it.
    if (length > static_cast<size_t>(end - p)) return false;
    field.SetString(p, static_cast<int>(length));
    position = p + length;
    return true;
}
