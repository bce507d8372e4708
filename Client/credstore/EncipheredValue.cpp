/*
 * Builds and reads the enciphered value. PrepareKeyMaterial turns a key text into the two DES
 * schedules. EncipherValueBytes frames a value with its length and "X", pads it, and enciphers
 * each 8-byte block, and the Hex and Base64 functions wrap those bytes in their text forms.
 * Reading runs the other way: the text form becomes whole blocks again, they are deciphered, and
 * the value is cut out after its length prefix. Each buffer that held clear text is wiped before
 * it is freed.
 */
#include "EncipheredValue.h"

#include <string.h>

#include "Base64Coder.h"
#include "HexText.h"

namespace {

const int kBlockSize = 8;

// Reads the decimal number at the start of [p, end) as atoi does (leading white space, an optional
// sign, digits; no digit gives 0), saturating instead of overflowing. False when it is negative.
bool ReadCount(const char* p, const char* end, size_t& count) {
    // Once count reaches this bound, further digits are ignored, so count * 10 + 9 cannot overflow
    // size_t. A 40-digit length saturates instead of wrapping to a small number that could pass
    // the size check.
    const size_t kSaturated = static_cast<size_t>(-1) / 16;
    count = 0;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (count < kSaturated) count = count * 10 + static_cast<size_t>(*p - '0');
    }
    // "-0" counts as zero, as with atoi; any other negative count is refused.
    return !negative || count == 0;
}

const char* FindX(const CStringA& text) {
    return static_cast<const char*>(memchr(text.GetString(), 'X', static_cast<size_t>(text.GetLength())));
}

// Overwrites a buffer holding clear text before it is freed.
void Wipe(CStringA& text) {
    if (text.GetLength() > 0) SecureZeroMemory(text.GetBuffer(), static_cast<size_t>(text.GetLength()));
    text.Empty();
}

}  // namespace

PrepareKeyResult PrepareKeyMaterial(const CStringA& keyText, BYTE (&material)[kKeyMaterialSize],
                                    DesKeySchedule& k1, DesKeySchedule& k2) {
    SecureZeroMemory(material, sizeof material);
    int length = keyText.GetLength();
    if (length < kMinKeyTextLength) return PrepareKeyResult::KeyTooShort;

    // A key text longer than 24 bytes is cut. For example, a 10-byte text fills bytes 0 to 9, and
    // bytes 10 to 23 take the first 14 filler characters.
    int fromText = length < kKeyMaterialSize ? length : kKeyMaterialSize;
    memcpy(material, keyText.GetString(), static_cast<size_t>(fromText));
    memcpy(material + fromText, kKeyFiller, static_cast<size_t>(kKeyMaterialSize - fromText));
    if (TripleDesSetKey(material, k1, k2) != 0) {
        SecureZeroMemory(material, sizeof material);
        return PrepareKeyResult::WeakKey;
    }
    return PrepareKeyResult::Ready;
}

CStringA EncipherValueBytes(const CStringA& value, const DesKeySchedule& k1, const DesKeySchedule& k2) {
    CStringA plain;
    // The 5-byte value "hello" gives "5Xhello", 7 bytes, which one filler character pads to a
    // single 8-byte block.
    plain.Format("%dX", value.GetLength());
    plain.Append(value.GetString(), value.GetLength());
    // At most 7 padding characters are needed, well within the filler's 23.
    for (int i = 0; plain.GetLength() % kBlockSize != 0; ++i) plain.AppendChar(kKeyFiller[i]);

    CStringA enciphered;
    int n = plain.GetLength();
    BYTE* out = reinterpret_cast<BYTE*>(enciphered.GetBufferSetLength(n));
    const BYTE* in = reinterpret_cast<const BYTE*>(plain.GetString());
    for (int i = 0; i < n; i += kBlockSize) TripleDesEncryptBlock(in + i, out + i, k1, k2);
    Wipe(plain);
    return enciphered;
}

CStringA EncipherValueHex(const CStringA& value, const DesKeySchedule& k1, const DesKeySchedule& k2) {
    CStringA text = EncipherValueBytes(value, k1, k2);
    ToLowerHex(text);
    return text;
}

CStringA EncipherValueBase64(const CStringA& value, const DesKeySchedule& k1, const DesKeySchedule& k2) {
    CStringA enciphered = EncipherValueBytes(value, k1, k2);
    CBase64Coder coder;
    coder.Encode(reinterpret_cast<const BYTE*>(enciphered.GetString()),
                 static_cast<DWORD>(enciphered.GetLength()));
    CStringA text;
    if (!coder.GetEncoded() || coder.GetEncodedLength() == 0) return text;
    // The prefix counts enciphered bytes, not Base64 characters; Base64FormToBytes uses it to cut
    // the decoded bytes back.
    text.Format("%dX", enciphered.GetLength());
    text.Append(coder.GetEncoded(), static_cast<int>(coder.GetEncodedLength()));
    return text;
}

bool DecipherValueBytes(const CStringA& enciphered, const DesKeySchedule& k1, const DesKeySchedule& k2,
                        CStringA& value) {
    // A trailing partial block is dropped: 20 enciphered bytes decipher as 16.
    int n = enciphered.GetLength() / kBlockSize * kBlockSize;
    CStringA plain;
    BYTE* out = reinterpret_cast<BYTE*>(plain.GetBufferSetLength(n));
    const BYTE* in = reinterpret_cast<const BYTE*>(enciphered.GetString());
    for (int i = 0; i < n; i += kBlockSize) TripleDesDecryptBlock(in + i, out + i, k1, k2);

    bool ok = false;
    const char* begin = plain.GetString();
    const char* end = begin + plain.GetLength();
    const char* x = FindX(plain);
    size_t count = 0;
    // The count is at most the number of bytes after the "X", so SetString stays inside the
    // deciphered plaintext and leaves out the padding that follows the value.
    if (x && ReadCount(begin, x, count) && count <= static_cast<size_t>(end - x - 1)) {
        value.SetString(x + 1, static_cast<int>(count));
        ok = true;
    } else {
        value.Empty();
    }
    Wipe(plain);
    return ok;
}

bool Base64FormToBytes(const CStringA& text, CStringA& enciphered) {
    const char* x = FindX(text);
    size_t count = 0;
    if (!x || !ReadCount(text.GetString(), x, count)) {
        enciphered.Empty();
        return false;
    }

    const char* base64 = x + 1;
    DWORD base64Length = static_cast<DWORD>(text.GetString() + text.GetLength() - base64);
    CBase64Coder coder;
    coder.Decode(reinterpret_cast<const BYTE*>(base64), base64Length);
    size_t decoded = coder.GetDecodedLength();
    // A count larger than the decoded bytes is refused. A zero count needs no decoded buffer and
    // gives no bytes.
    if (count > decoded || (count > 0 && !coder.GetDecoded())) {
        enciphered.Empty();
        return false;
    }
    // Rounded down to whole blocks, so DecipherValueBytes only ever sees complete blocks.
    count = count / kBlockSize * kBlockSize;
    enciphered.SetString(reinterpret_cast<const char*>(coder.GetDecoded()), static_cast<int>(count));
    return true;
}

bool DecipherValueHex(const CStringA& text, const DesKeySchedule& k1, const DesKeySchedule& k2,
                      CStringA& value) {
    // An odd length is refused here, although HexToBytes alone would only drop the last character.
    if (text.GetLength() % 2 != 0) {
        value.Empty();
        return false;
    }
    // Stored values have always been read pair by pair as "0x" numbers, which stop at the first
    // character that is not a digit; keep reading them that way.
    CStringA enciphered(text);
    HexToBytes(enciphered);
    return DecipherValueBytes(enciphered, k1, k2, value);
}

bool DecipherValueBase64(const CStringA& text, const DesKeySchedule& k1, const DesKeySchedule& k2,
                         CStringA& value) {
    CStringA enciphered;
    if (!Base64FormToBytes(text, enciphered)) {
        value.Empty();
        return false;
    }
    return DecipherValueBytes(enciphered, k1, k2, value);
}
