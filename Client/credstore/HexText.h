// Bytes as lower-case hexadecimal text and back, both in place on a counted string (the bytes may
// include zeros).
#pragma once

#include <atlstr.h>

// Each byte becomes two lower-case digits, the high half first.
void ToLowerHex(CStringA& bytes);

// Each pair of characters becomes one byte, read as the hexadecimal number "0x" followed by the pair:
// both cases are accepted and reading stops at the first character that is not a digit ("zz" gives
// 0, "1z" gives 1). A trailing odd character is dropped. Returns true only when the text was well
// formed: an even number of characters, all of them hexadecimal digits.
bool HexToBytes(CStringA& text);
