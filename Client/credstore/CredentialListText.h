// The carrier list of the server-backed mode as the session mapping holds it: 8-bit text that
// begins with CR LF, then one record per carrier, each ended by CR LF. A record's fields are
// separated by CR: carrier key, user name, password, PIN, comment. A record whose key is
// "MULTI:\n" marks the carrier-text form and names no carrier.
//
// The texts handled here are secrets: callers wipe them after use (SecretText.h).
#pragma once

#include <windows.h>

#include <atlstr.h>

#include <vector>

// The longest list the mapping keeps: the largest multiple of 16 that fits its 64,984 bytes.
const int kMaxCredentialListLength = 64976;

// The key of the marker records of the carrier-text form.
inline constexpr char kMultiCarrierMarker[] = "MULTI:\n";

// The list from a login server's carrier-text answer (one that holds "}:CARRIER:" after its
// first character, followed by white space); empty for any other answer.
CStringA NormalizeCredentialList(const CStringA& answer);

// Looks the carrier key up among the first `length` bytes of the list (exact bytes). A record
// counts when the key starts it and is followed by one CR, its user name and password are not
// empty, and a line end follows the byte that ends its comment; a record that fails is passed
// over and the search goes on. Found: the four values; otherwise they are emptied.
bool FindCarrierInList(const char* list, int length, const CStringA& key, CStringA* userName, CStringA* password,
                       CStringA* pin, CStringA* comment);

// The carrier keys of the list in order: the first field of every record, without empty keys
// and the marker records.
std::vector<CStringA> CarrierKeysOfList(const CStringA& list);
