/*
 * Builds and splits record buffers and compares record keys. Matching trims and upper-cases both
 * keys; building pads the key so that a split at the same key length gives it back.
 */
#include "RecordBuffer.h"

bool IsStorableKeyLength(long keyLength) { return keyLength >= 1 && keyLength <= kMaxStoredKeyLength; }

CStringA TrimRecordKey(const CStringA& key) {
    CStringA trimmed(key);
    trimmed.Trim();
    return trimmed;
}

CStringA NormalizedRecordKey(const CStringA& key) {
    CStringA normalized = TrimRecordKey(key);
    normalized.MakeUpper();
    return normalized;
}

bool RecordKeysMatch(const CStringA& first, const CStringA& second) {
    return NormalizedRecordKey(first) == NormalizedRecordKey(second);
}

CStringA PadRecordKey(const CStringA& key, long keyLength) {
    CStringA padded(key);
    // With key "ab" and key length 4, this appends two spaces, giving "ab  ".
    if (padded.GetLength() < keyLength) padded += CStringA(' ', static_cast<int>(keyLength) - padded.GetLength());
    return padded;
}

CStringA BuildRecordBuffer(const CStringA& key, const CStringA& value, long keyLength) {
    return PadRecordKey(key, keyLength) + value;
}

void SplitRecordBuffer(const CStringA& buffer, long keyLength, CStringA* key, CStringA* value) {
    // Clamps the split into the buffer: a negative key length gives an empty key and the whole
    // buffer as value.
    int split = keyLength < 0 ? 0 : keyLength > buffer.GetLength() ? buffer.GetLength() : static_cast<int>(keyLength);
    if (key) {
        *key = buffer.Left(split);
        key->TrimRight(' ');
    }
    if (value) *value = buffer.Mid(split);
}
