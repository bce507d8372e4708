/*
 * Encodes and decodes Base64 into two buffers the object owns, grown in 4096-byte steps and zeroed
 * by Reserve before each use. Encode copies the bytes into m_pDecoded and turns each three into
 * four characters through SplitGroup and EncodeGroup. Decode copies the text into m_pEncoded minus
 * skipped characters and turns each four table values into three bytes through DecodeGroup and
 * JoinGroup. Results stay until the next call and are read through the Get methods.
 */
#include "Base64Coder.h"

#include <string.h>

#include <new>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const DWORD kGrowStep = 4096;

// Built once per process on the first decoding; every build writes the same values.
BYTE s_decodeTable[256];
bool s_decodeTableBuilt = false;

// Grows a buffer to hold n bytes (in whole steps, only when it is smaller) and zeroes all of it.
// A failed allocation leaves no buffer and a capacity of 0.
template <typename T>
void Reserve(std::unique_ptr<T[]>& buffer, DWORD& capacity, DWORD n) {
    if (capacity < n) {
        buffer.reset();
        capacity = 0;
        // Whole steps strictly above n: n = 4096 gives 8192, n = 10 gives 4096.
        DWORD rounded = (n / kGrowStep + 1) * kGrowStep;
        buffer.reset(new (std::nothrow) T[rounded]);
        if (buffer) capacity = rounded;
    }
    if (buffer) memset(buffer.get(), 0, capacity);
}

}  // namespace

CBase64Coder::CBase64Coder() = default;
CBase64Coder::~CBase64Coder() = default;

void CBase64Coder::BuildBase64DecodeTable() {
    // Every byte starts at 254. Each alphabet character and its copy with the high bit set get the
    // character's index, and "=" in both forms gets 255, which Decode turns into a zero value.
    memset(s_decodeTable, 254, sizeof s_decodeTable);
    for (int i = 0; i < 64; ++i) {
        BYTE c = static_cast<BYTE>(kAlphabet[i]);
        s_decodeTable[c] = static_cast<BYTE>(i);
        s_decodeTable[c | 0x80] = static_cast<BYTE>(i);
    }
    s_decodeTable[0x3D] = 255;
    s_decodeTable[0xBD] = 255;
    s_decodeTableBuilt = true;
}

void CBase64Coder::Encode(const char* text) {
    if (!text) return;
    Encode(reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text)));
}

void CBase64Coder::Encode(const BYTE* data, DWORD n) {
    LoadDecoded(data, n);
    // For n above 0, 2n characters in whole 4096-byte steps hold the 4 * ((n + 2) / 3) of the
    // output with zeroes after it, so the text ends in NUL: n = 1 needs 4 and gets 4096.
    ReserveEncoded(2 * n);
    // The copy failed (no buffer, or null data with n above 0) or no output buffer could be had;
    // both lengths are cleared so the Get methods report nothing.
    if (m_nDecodedLength != n || (n && !m_pEncoded)) {
        m_nDecodedLength = m_nEncodedLength = 0;
        return;
    }
    const BYTE* in = m_pDecoded.get();
    DWORD i = 0;
    Group group{};
    for (; i + 3 <= n; i += 3) {
        memcpy(group.values, in + i, 3);
        group.count = 3;
        EncodeGroup(group, m_pEncoded.get() + m_nEncodedLength);
        m_nEncodedLength += 4;
    }
    if (i < n) {
        // Zeroing the group gives SplitGroup zero bits past the tail; EncodeGroup then overwrites
        // the unused places with padding.
        group = Group{};
        memcpy(group.values, in + i, n - i);
        group.count = n - i;
        EncodeGroup(group, m_pEncoded.get() + m_nEncodedLength);
        m_nEncodedLength += 4;
    }
}

void CBase64Coder::Decode(const char* text) {
    if (!text) return;
    Decode(reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text)));
}

void CBase64Coder::Decode(const BYTE* text, DWORD n) {
    if (!s_decodeTableBuilt) BuildBase64DecodeTable();
    LoadEncoded(text, n);
    ReserveDecoded(n);
    if (n && (!m_pEncoded || !m_pDecoded)) {
        m_nDecodedLength = m_nEncodedLength = 0;
        return;
    }
    const BYTE* in = reinterpret_cast<const BYTE*>(m_pEncoded.get());
    DWORD kept = m_nEncodedLength;
    DWORD i = 0;
    Group group{};
    for (; i + 4 <= kept; i += 4) {
        for (int k = 0; k < 4; ++k) group.values[k] = s_decodeTable[in[i + k]];
        // Padding in the last two places becomes zero bits rather than shortening the group:
        // "QQ==" yields three bytes, 0x41 0x00 0x00.
        if (group.values[2] == 255) group.values[2] = 0;
        if (group.values[3] == 255) group.values[3] = 0;
        group.count = 4;
        DecodeGroup(group, m_pDecoded.get() + m_nDecodedLength);
        m_nDecodedLength += 3;
    }
    if (i < kept) {
        group = Group{};
        DWORD left = kept - i;
        for (DWORD k = 0; k < left; ++k) {
            BYTE v = s_decodeTable[in[i + k]];
            group.values[k] = v == 255 ? 0 : v;
        }
        group.count = left;
        DecodeGroup(group, m_pDecoded.get() + m_nDecodedLength);
        // A tail of k characters adds k bytes to the length, though JoinGroup writes three: "QQ"
        // gives two, 0x41 0x00.
        m_nDecodedLength += left;
    }
}

BYTE* CBase64Coder::GetDecoded() { return m_pDecoded.get(); }
char* CBase64Coder::GetEncoded() { return m_pEncoded.get(); }
DWORD CBase64Coder::GetDecodedLength() { return m_nDecodedLength; }
DWORD CBase64Coder::GetEncodedLength() { return m_nEncodedLength; }

void CBase64Coder::ReserveEncoded(DWORD n) {
    Reserve(m_pEncoded, m_nEncodedCapacity, n);
    m_nEncodedLength = 0;
}

void CBase64Coder::ReserveDecoded(DWORD n) {
    Reserve(m_pDecoded, m_nDecodedCapacity, n);
    m_nDecodedLength = 0;
}

void CBase64Coder::LoadEncoded(const BYTE* text, DWORD n) {
    ReserveEncoded(n);
    if (!m_pEncoded || !text) return;
    // Reserve cleared the length and only kept characters are counted, so m_nEncodedLength can be
    // less than n.
    for (DWORD i = 0; i < n; ++i) {
        if (!IsSkippedChar(text[i])) m_pEncoded[m_nEncodedLength++] = static_cast<char>(text[i]);
    }
}

void CBase64Coder::LoadDecoded(const BYTE* data, DWORD n) {
    ReserveDecoded(n);
    if (!m_pDecoded || !data || !n) return;
    memcpy(m_pDecoded.get(), data, n);
    m_nDecodedLength = n;
}

void CBase64Coder::EncodeGroup(const Group& group, char* out) {
    BYTE values[4];
    SplitGroup(group.values, values);
    for (int k = 0; k < 4; ++k) out[k] = kAlphabet[values[k]];
    if (group.count == 1) out[2] = '=';
    if (group.count <= 2) out[3] = '=';
}

void CBase64Coder::DecodeGroup(const Group& group, BYTE* out) { JoinGroup(group.values, out); }

void CBase64Coder::SplitGroup(const BYTE* bytes, BYTE* values) {
    // x << 4 is computed as int and masked to six bits: "Man" (0x4D 0x61 0x6E) splits into 19, 22,
    // 5 and 46, the characters "TWFu".
    BYTE x = bytes[0], y = bytes[1], z = bytes[2];
    values[0] = x >> 2;
    values[1] = ((x << 4) & 0x3F) | (y >> 4);
    values[2] = ((y << 2) & 0x3F) | (z >> 6);
    values[3] = z & 0x3F;
}

void CBase64Coder::JoinGroup(const BYTE* values, BYTE* bytes) {
    BYTE a = values[0], b = values[1], c = values[2], d = values[3];
    bytes[0] = static_cast<BYTE>((a << 2) | ((b >> 4) & 3));
    bytes[1] = static_cast<BYTE>((b << 4) | ((c >> 2) & 0x0F));
    bytes[2] = static_cast<BYTE>((c << 6) | (d & 0x3F));
}

// Bytes 7 to 13 and the blank are dropped by LoadEncoded before decoding.
bool CBase64Coder::IsSkippedChar(BYTE c) { return (c >= 7 && c <= 13) || c == 32; }
