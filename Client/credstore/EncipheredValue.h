// The enciphered value: a key text made into triple-DES key material, and a value text enciphered
// under it. The plaintext is the value's byte length in decimal, "X", the value's bytes, padded to
// a multiple of 8 bytes with the key filler's characters from its first. Every block is enciphered
// by itself (ECB), so the same value under the same key always gives the same text. Two forms:
//   hexadecimal: two lower-case digits per enciphered byte (the form of every stored value);
//   Base64:      the number of enciphered bytes in decimal, "X", the enciphered bytes in Base64.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "TripleDes.h"

// Completes short key texts and pads plaintext. Its characters are part of every stored value,
// so it never changes: every process that reads a store must use the same filler.
inline constexpr char kKeyFiller[] = "Q7VN3KD8RZ2MWX5HTB9PLC4";
const int kKeyFillerLength = 23;
static_assert(sizeof kKeyFiller == kKeyFillerLength + 1, "the key filler has 23 characters");

const int kMinKeyTextLength = 8;
const int kKeyMaterialSize = 24;

enum class PrepareKeyResult {
    Ready,
    KeyTooShort,  // fewer than 8 bytes of key text
    WeakKey,      // K1 or K2 is a weak or semi-weak DES key
};

// Makes 24 bytes of key material from a key text (followed by the key filler when shorter than 24
// bytes) and sets the two schedules from its first 16 bytes. Only the first 16 bytes of a key text
// matter. On KeyTooShort the schedules are untouched; on WeakKey they hold the weak key. The
// material is zeroed on any failure.
PrepareKeyResult PrepareKeyMaterial(const CStringA& keyText, BYTE (&material)[kKeyMaterialSize],
                                    DesKeySchedule& k1, DesKeySchedule& k2);

// The enciphered bytes of a value (a multiple of 8, at least 8).
CStringA EncipherValueBytes(const CStringA& value, const DesKeySchedule& k1, const DesKeySchedule& k2);
CStringA EncipherValueHex(const CStringA& value, const DesKeySchedule& k1, const DesKeySchedule& k2);
// Empty only when the Base64 encoder could not get its buffer.
CStringA EncipherValueBase64(const CStringA& value, const DesKeySchedule& k1, const DesKeySchedule& k2);

// Deciphers every whole block of the enciphered bytes (a trailing partial block is ignored) and
// takes the value after the length prefix; the padding after it is ignored. Fails when the
// deciphered bytes have no "X", or the length before it is negative or larger than the bytes after
// it. A wrong key is not detected: it nearly always gives an empty value.
bool DecipherValueBytes(const CStringA& enciphered, const DesKeySchedule& k1, const DesKeySchedule& k2,
                        CStringA& value);

// The enciphered bytes of the Base64 form: the count before the first "X", then the first count
// bytes of the Base64 text after it, cut down to a multiple of 8. Fails without "X", on a negative
// count and on a count larger than the decoded bytes.
bool Base64FormToBytes(const CStringA& text, CStringA& enciphered);

// Both forms end to end; any malformed input gives false and an empty value. The hexadecimal form
// must be an even number of characters, each pair read as HexToBytes reads it.
bool DecipherValueHex(const CStringA& text, const DesKeySchedule& k1, const DesKeySchedule& k2,
                      CStringA& value);
bool DecipherValueBase64(const CStringA& text, const DesKeySchedule& k1, const DesKeySchedule& k2,
                         CStringA& value);
