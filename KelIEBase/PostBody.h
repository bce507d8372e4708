// The body of a form POST made from a playback script's arguments: one "name=value" per line.
#pragma once

#include <atlstr.h>

// Lines become "&"-joined fields: "&" -> "%26", line feed -> "&", space -> "+", and one "&" at
// the very end is dropped. Bytes below 0x20 (other than the line feed), bytes from 0x7F and a
// "%" that starts no escape are %XX-encoded; "+" and existing %XX escapes are kept, for scripts
// that encode values themselves.
CStringA EncodePostBody(const CStringA& args);
