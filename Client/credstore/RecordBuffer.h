// Record keys and the record buffer of the credential database.
//
// A record buffer is the record key padded on the right with spaces to the key length, followed at
// once by the value; a key as long as the key length or longer is not padded. Reading splits every
// buffer at the key length: the key part is its first key-length characters without trailing
// spaces, the value everything after them. Keys and values are 8-bit text in the thread's code
// page here; the database stores both as UTF-16.
//
// Two keys name the same record when they are equal after removing leading and trailing white
// space, compared without regard to case.
#pragma once

#include <windows.h>

#include <atlstr.h>

// The credential manager's key length until SSOInit changes it.
const long kDefaultKeyLength = 64;
// The Name column holds 512 bytes and XMLBlob 1,024 bytes of UTF-16 text.
const int kMaxStoredKeyLength = 256;
const int kMaxRecordBufferLength = 512;

// Whether records can be split at this key length: at least one character, and no longer than
// the longest stored key, so that a key always fits its part of the buffer.
bool IsStorableKeyLength(long keyLength);

// The key without leading and trailing white space.
CStringA TrimRecordKey(const CStringA& key);

// A text that is equal for two keys exactly when they name the same record.
CStringA NormalizedRecordKey(const CStringA& key);

bool RecordKeysMatch(const CStringA& first, const CStringA& second);

// The key padded with spaces to keyLength characters (unchanged when already as long).
CStringA PadRecordKey(const CStringA& key, long keyLength);

CStringA BuildRecordBuffer(const CStringA& key, const CStringA& value, long keyLength);

// A buffer shorter than the key length is all key and has an empty value.
void SplitRecordBuffer(const CStringA& buffer, long keyLength, CStringA* key, CStringA* value);
