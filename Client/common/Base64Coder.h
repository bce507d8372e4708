// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) with buffers of its own.
// Decoding is lenient: nothing is rejected, control characters and blanks are skipped, and
// padding does not shorten the output (callers that need the exact size keep it beside the text).
#pragma once

#include <windows.h>

#include <memory>

class CBase64Coder {
public:
    // Up to four 6-bit values or three bytes, and how many of them are used.
    struct Group {
        BYTE values[4];
        DWORD count;
    };

    CBase64Coder();
    virtual ~CBase64Coder();

    CBase64Coder(const CBase64Coder&) = delete;
    CBase64Coder& operator=(const CBase64Coder&) = delete;

    virtual void Encode(const char* text);
    virtual void Encode(const BYTE* data, DWORD n);
    virtual void Decode(const char* text);
    virtual void Decode(const BYTE* text, DWORD n);
    virtual BYTE* GetDecoded();
    virtual char* GetEncoded();
    virtual DWORD GetDecodedLength();
    virtual DWORD GetEncodedLength();
    virtual void ReserveEncoded(DWORD n);
    virtual void ReserveDecoded(DWORD n);
    virtual void LoadEncoded(const BYTE* text, DWORD n);
    virtual void LoadDecoded(const BYTE* data, DWORD n);
    virtual void EncodeGroup(const Group& group, char* out);
    virtual void DecodeGroup(const Group& group, BYTE* out);
    virtual void SplitGroup(const BYTE* bytes, BYTE* values);
    virtual void JoinGroup(const BYTE* values, BYTE* bytes);
    virtual bool IsSkippedChar(BYTE c);

private:
    static void BuildBase64DecodeTable();

    std::unique_ptr<BYTE[]> m_pDecoded;
    std::unique_ptr<char[]> m_pEncoded;
    DWORD m_nDecodedCapacity = 0;
    DWORD m_nEncodedCapacity = 0;
    DWORD m_nDecodedLength = 0;
    DWORD m_nEncodedLength = 0;
};
