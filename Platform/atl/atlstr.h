// An 8-bit counted string with the names and behaviour of ATL's CStringA.
//
// CorvCli's exported functions take and return this class by pointer and by value, so a string
// built in one module is freed in another: every buffer comes from the process heap, which all
// modules of a process share. Everything is inline so the class has no link-time home module.
//
// Layout: one pointer to the characters, preceded in memory by a small header holding the
// length and the capacity (as ATL does). The characters are always NUL-terminated.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <mbstring.h>

#include "CAtlException.h"

// The linker places this symbol at the start of the module's own image, so its address serves as
// that module's HINSTANCE for LoadString.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ATL {

template <typename BaseType>
class ChTraitsCRT;

template <typename BaseType, class StringIterator>
class StrTraitATL;

template <typename BaseType, class StringTraits>
class CStringT;

// Only the char traits exist; a null pointer counts as length 0.
template <>
class ChTraitsCRT<char> {
public:
    static int SafeStringLen(const char* psz) { return psz ? static_cast<int>(strlen(psz)) : 0; }
};

template <typename BaseType, class StringIterator>
class StrTraitATL : public StringIterator {};

// Every instance holds either the shared static empty string or a heap block of its own; copies
// never share a block, so each object frees only what it allocated.
template <class StringTraits>
class CStringT<char, StringTraits> {
public:
    typedef char XCHAR;
    typedef char* PXSTR;
    typedef const char* PCXSTR;

    CStringT() noexcept : m_pszData(EmptyData()) {}
    CStringT(const char* psz) : m_pszData(EmptyData()) { SetString(psz); }
    CStringT(const char* pch, int nLength) : m_pszData(EmptyData()) { SetString(pch, nLength); }
    // A repeat count of zero or less leaves the string empty without allocating.
    CStringT(char ch, int nRepeat = 1) : m_pszData(EmptyData()) {
        if (nRepeat > 0) {
            char* p = GetBuffer(nRepeat);
            memset(p, ch, nRepeat);
            ReleaseBufferSetLength(nRepeat);
        }
    }
    // Converts from UTF-16 in the thread's ANSI code page, as ATL does.
    CStringT(const wchar_t* pwsz) : m_pszData(EmptyData()) { AssignWide(pwsz, pwsz ? static_cast<int>(wcslen(pwsz)) : 0); }
    CStringT(const wchar_t* pwch, int nLength) : m_pszData(EmptyData()) { AssignWide(pwch, nLength); }
    // Starting from the shared empty string gives SetString a valid header to read and grow.
    CStringT(const CStringT& other) : m_pszData(EmptyData()) { SetString(other.m_pszData, other.GetLength()); }
    // Takes the other string's block and leaves the other string holding the shared empty string,
    // which its destructor does not free.
    CStringT(CStringT&& other) noexcept : m_pszData(other.m_pszData) { other.m_pszData = EmptyData(); }
    ~CStringT() { Free(m_pszData); }

    CStringT& operator=(const CStringT& other) {
        // Copying reuses the present buffer when its capacity already fits the other string, since
        // Reserve only reallocates to grow.
        if (this != &other) SetString(other.m_pszData, other.GetLength());
        return *this;
    }
    CStringT& operator=(CStringT&& other) noexcept {
        if (this != &other) {
            Free(m_pszData);
            m_pszData = other.m_pszData;
            other.m_pszData = EmptyData();
        }
        return *this;
    }
    CStringT& operator=(const char* psz) { SetString(psz); return *this; }
    CStringT& operator=(const wchar_t* pwsz) { AssignWide(pwsz, pwsz ? static_cast<int>(wcslen(pwsz)) : 0); return *this; }
    CStringT& operator=(char ch) { SetString(&ch, 1); return *this; }

    CStringT& operator+=(const CStringT& s) { Append(s.m_pszData, s.GetLength()); return *this; }
    CStringT& operator+=(const char* psz) { Append(psz); return *this; }
    CStringT& operator+=(char ch) { AppendChar(ch); return *this; }

    friend CStringT operator+(const CStringT& a, const CStringT& b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(const CStringT& a, const char* b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(const char* a, const CStringT& b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(const CStringT& a, char b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(char a, const CStringT& b) { CStringT r(a); r += b; return r; }

    friend bool operator==(const CStringT& a, const CStringT& b) { return a.Compare(b) == 0; }
    friend bool operator==(const CStringT& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const char* a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return a.Compare(b) != 0; }
    friend bool operator!=(const CStringT& a, const char* b) { return a.Compare(b) != 0; }
    friend bool operator!=(const char* a, const CStringT& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b) < 0; }

    operator const char*() const noexcept { return m_pszData; }
    const char* GetString() const noexcept { return m_pszData; }
    // Both values are read from the header stored just before the characters; the shared empty
    // string reports length 0 and capacity -1.
    int GetLength() const noexcept { return Header(m_pszData)->nDataLength; }
    int GetAllocLength() const noexcept { return Header(m_pszData)->nAllocLength; }
    bool IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty() noexcept { Free(m_pszData); m_pszData = EmptyData(); }

    char GetAt(int i) const { return m_pszData[i]; }
    char operator[](int i) const { return m_pszData[i]; }
    void SetAt(int i, char ch) { m_pszData[i] = ch; }

    // Gives a writable buffer of at least nMinBufferLength characters plus the NUL.
    char* GetBuffer(int nMinBufferLength) {
        // The buffer never shrinks below the current length, so the text is kept; the caller
        // writes into it and then calls ReleaseBuffer to set the new length.
        if (nMinBufferLength < GetLength()) nMinBufferLength = GetLength();
        Reserve(nMinBufferLength);
        return m_pszData;
    }
    char* GetBuffer() { return GetBuffer(GetLength()); }
    char* GetBufferSetLength(int nLength) {
        char* p = GetBuffer(nLength);
        SetLengthRaw(nLength);
        return p;
    }
    void ReleaseBuffer(int nNewLength = -1) {
        // With -1 the length becomes the position of the first NUL, bounded by the capacity so an
        // unterminated buffer is not read past its end; on the shared empty string the bound is 0.
        if (nNewLength < 0) nNewLength = static_cast<int>(strnlen(m_pszData, AllocLengthOrZero()));
        SetLengthRaw(nNewLength);
    }
    void ReleaseBufferSetLength(int nNewLength) { SetLengthRaw(nNewLength); }
    void Preallocate(int nLength) { Reserve(nLength); }
    void Truncate(int nNewLength) {
        // Only ever shortens; a larger value is ignored.
        if (nNewLength < GetLength()) SetLengthRaw(nNewLength);
    }

    void SetString(const char* psz) { SetString(psz, ChTraitsCRT<char>::SafeStringLen(psz)); }
    void SetString(const char* pch, int nLength) {
        // A null pointer or a length of zero or less empties the string but keeps its buffer.
        if (!pch || nLength <= 0) {
            Truncate(0);
            return;
        }
        // The source may lie inside our own buffer.
        if (pch >= m_pszData && pch <= m_pszData + GetLength()) {
            // Copying into a fresh string first keeps the source readable, since Reserve here
            // could free the buffer it points into.
            CStringT copy;
            copy.AppendRaw(pch, nLength);
            *this = static_cast<CStringT&&>(copy);
            return;
        }
        Reserve(nLength);
        memcpy(m_pszData, pch, nLength);
        SetLengthRaw(nLength);
    }
    void Append(const char* psz) { Append(psz, ChTraitsCRT<char>::SafeStringLen(psz)); }
    void Append(const char* pch, int nLength) {
        if (!pch || nLength <= 0) return;
        // Same overlap guard as SetString: the Reserve inside AppendRaw may free the buffer before
        // the copy reads from it.
        if (pch >= m_pszData && pch <= m_pszData + GetLength()) {
            CStringT copy(pch, nLength);
            AppendRaw(copy.m_pszData, nLength);
            return;
        }
        AppendRaw(pch, nLength);
    }
    void Append(const CStringT& s) { Append(s.m_pszData, s.GetLength()); }
    void AppendChar(char ch) { AppendRaw(&ch, 1); }

    // Formatting goes through msvcrt's own formatter, which understands %ws and %S.
    void __attribute__((format(ms_printf, 2, 3))) Format(const char* pszFormat, ...) {
        va_list args;
        va_start(args, pszFormat);
        FormatV(pszFormat, args);
        va_end(args);
    }
    void FormatV(const char* pszFormat, va_list args) {
        // Truncating rather than emptying keeps the buffer, so repeated Format calls reuse it.
        Truncate(0);
        AppendFormatV(pszFormat, args);
    }
    void __attribute__((format(ms_printf, 2, 3))) AppendFormat(const char* pszFormat, ...) {
        va_list args;
        va_start(args, pszFormat);
        AppendFormatV(pszFormat, args);
        va_end(args);
    }
    void AppendFormatV(const char* pszFormat, va_list args) {
        va_list count;
        // The counting pass consumes a copy of the arguments, leaving args intact for the writing
        // pass.
        va_copy(count, args);
        int n = _vscprintf(pszFormat, count);
        va_end(count);
        // A format that produces no text or fails to count leaves the string unchanged.
        if (n <= 0) return;
        int old = GetLength();
        char* p = GetBuffer(old + n);
        // Writes exactly n characters and the NUL into the space reserved after the old text; for
        // example, old text 'ab' and output '42' reserve at least 4 plus the NUL, write at index 2
        // and give length 4.
        _vsnprintf(p + old, n + 1, pszFormat, args);
        SetLengthRaw(old + n);
    }

    // A null argument compares as the empty string.
    int Compare(const char* psz) const { return strcmp(m_pszData, psz ? psz : ""); }
    int CompareNoCase(const char* psz) const { return _stricmp(m_pszData, psz ? psz : ""); }

    int Find(char ch, int iStart = 0) const {
        // A start at or past the end finds nothing.
        if (iStart < 0 || iStart >= GetLength()) return -1;
        const char* p = strchr(m_pszData + iStart, ch);
        return p ? static_cast<int>(p - m_pszData) : -1;
    }
    int Find(const char* pszSub, int iStart = 0) const {
        // Unlike the character search, a start equal to the length is allowed, so an empty
        // substring is found there.
        if (!pszSub || iStart < 0 || iStart > GetLength()) return -1;
        const char* p = strstr(m_pszData + iStart, pszSub);
        return p ? static_cast<int>(p - m_pszData) : -1;
    }
    int ReverseFind(char ch) const {
        const char* p = strrchr(m_pszData, ch);
        return p ? static_cast<int>(p - m_pszData) : -1;
    }
    int FindOneOf(const char* pszCharSet) const {
        if (!pszCharSet) return -1;
        // strcspn stops at the terminating NUL when no character matches, and landing on that NUL
        // is how a miss is told apart from a hit.
        size_t i = strcspn(m_pszData, pszCharSet);
        return m_pszData[i] ? static_cast<int>(i) : -1;
    }

    CStringT Left(int nCount) const {
        if (nCount < 0) nCount = 0;
        // A count of at least the length returns a copy of the whole string.
        if (nCount >= GetLength()) return *this;
        return CStringT(m_pszData, nCount);
    }
    CStringT Right(int nCount) const {
        if (nCount < 0) nCount = 0;
        if (nCount >= GetLength()) return *this;
        return CStringT(m_pszData + GetLength() - nCount, nCount);
    }
    CStringT Mid(int iFirst) const { return Mid(iFirst, GetLength()); }
    CStringT Mid(int iFirst, int nCount) const {
        if (iFirst < 0) iFirst = 0;
        if (nCount < 0) nCount = 0;
        if (iFirst > GetLength()) iFirst = GetLength();
        // Both arguments are clamped into range; for example, Mid(4, 5) of 'abcdef' starts at 4,
        // caps the count at 2 and gives 'ef'.
        if (nCount > GetLength() - iFirst) nCount = GetLength() - iFirst;
        return CStringT(m_pszData + iFirst, nCount);
    }
    CStringT SpanIncluding(const char* pszCharSet) const {
        return Left(pszCharSet ? static_cast<int>(strspn(m_pszData, pszCharSet)) : 0);
    }
    CStringT SpanExcluding(const char* pszCharSet) const {
        // A null set leaves the whole string.
        return Left(pszCharSet ? static_cast<int>(strcspn(m_pszData, pszCharSet)) : GetLength());
    }

    CStringT& MakeUpper() { CharUpperBuffA(m_pszData, GetLength()); return *this; }
    CStringT& MakeLower() { CharLowerBuffA(m_pszData, GetLength()); return *this; }
    CStringT& MakeReverse() { _strrev(m_pszData); return *this; }

    CStringT& TrimRight() { return TrimRightIf([](char c) { return IsSpace(c); }); }
    CStringT& TrimRight(char chTarget) { return TrimRightIf([chTarget](char c) { return c == chTarget; }); }
    CStringT& TrimRight(const char* pszTargets) { return TrimRightIf([pszTargets](char c) { return InSet(c, pszTargets); }); }
    CStringT& TrimLeft() { return TrimLeftIf([](char c) { return IsSpace(c); }); }
    CStringT& TrimLeft(char chTarget) { return TrimLeftIf([chTarget](char c) { return c == chTarget; }); }
    CStringT& TrimLeft(const char* pszTargets) { return TrimLeftIf([pszTargets](char c) { return InSet(c, pszTargets); }); }
    CStringT& Trim() { TrimRight(); return TrimLeft(); }
    CStringT& Trim(char chTarget) { TrimRight(chTarget); return TrimLeft(chTarget); }
    CStringT& Trim(const char* pszTargets) { TrimRight(pszTargets); return TrimLeft(pszTargets); }

    int Replace(char chOld, char chNew) {
        int n = 0;
        for (int i = 0; i < GetLength(); ++i) {
            if (m_pszData[i] == chOld) {
                m_pszData[i] = chNew;
                ++n;
            }
        }
        return n;
    }
    int Replace(const char* pszOld, const char* pszNew) {
        int nOld = ChTraitsCRT<char>::SafeStringLen(pszOld);
        // An empty or null search string replaces nothing.
        if (nOld == 0) return 0;
        int nNew = ChTraitsCRT<char>::SafeStringLen(pszNew);
        CStringT result;
        int n = 0;
        const char* p = m_pszData;
        const char* end = m_pszData + GetLength();
        // Matches are taken left to right without overlap: replacing 'aa' with 'b' in 'aaa'
        // matches once at 0, resumes at 2 and gives 'ba'.
        for (const char* hit; (hit = strstr(p, pszOld)) != nullptr && hit < end; p = hit + nOld, ++n) {
            result.Append(p, static_cast<int>(hit - p));
            result.Append(pszNew, nNew);
        }
        // With no match the string is left exactly as it was.
        if (n == 0) return 0;
        result.Append(p, static_cast<int>(end - p));
        *this = static_cast<CStringT&&>(result);
        return n;
    }
    int Remove(char chRemove) {
        int j = 0, len = GetLength();
        // Compacts in place in one pass: kept characters slide left over the removed ones, and the
        // number removed is returned.
        for (int i = 0; i < len; ++i)
            if (m_pszData[i] != chRemove) m_pszData[j++] = m_pszData[i];
        SetLengthRaw(j);
        return len - j;
    }
    int Insert(int iIndex, char ch) { return Insert(iIndex, CStringT(ch).GetString()); }
    int Insert(int iIndex, const char* psz) {
        // The index is clamped to 0..length, so an out-of-range index inserts at the start or the
        // end; the new length is returned.
        if (iIndex < 0) iIndex = 0;
        if (iIndex > GetLength()) iIndex = GetLength();
        CStringT result(m_pszData, iIndex);
        result.Append(psz);
        result.Append(m_pszData + iIndex, GetLength() - iIndex);
        *this = static_cast<CStringT&&>(result);
        return GetLength();
    }
    int Delete(int iIndex, int nCount = 1) {
        if (iIndex < 0) iIndex = 0;
        int len = GetLength();
        if (nCount > 0 && iIndex < len) {
            if (nCount > len - iIndex) nCount = len - iIndex;
            // Moves the tail left over the deleted span, and SetLengthRaw then writes the NUL; for
            // example, Delete(1, 2) on 'hello' moves 'lo' to index 1 and gives 'hlo'.
            memmove(m_pszData + iIndex, m_pszData + iIndex + nCount, len - iIndex - nCount);
            SetLengthRaw(len - nCount);
        }
        return GetLength();
    }
    // Returns the next token after iStart and moves iStart past it; -1 and an empty string at the end.
    CStringT Tokenize(const char* pszTokens, int& iStart) const {
        // Calling again after the end, with iStart at -1 or past the length, keeps returning an
        // empty string and -1.
        if (iStart < 0 || iStart >= GetLength()) {
            iStart = -1;
            return CStringT();
        }
        const char* p = m_pszData + iStart;
        // Leading delimiters are skipped; a null or empty set makes the rest of the string a
        // single token.
        if (pszTokens && *pszTokens) p += strspn(p, pszTokens);
        if (!*p) {
            iStart = -1;
            return CStringT();
        }
        int n = pszTokens && *pszTokens ? static_cast<int>(strcspn(p, pszTokens)) : static_cast<int>(strlen(p));
        // iStart lands one past the delimiter that ended the token; for 'a,,b' with ',' the first
        // call returns 'a' and sets 2, the second skips the ',' at 2, returns 'b' and sets 5, and
        // the third returns -1.
        iStart = static_cast<int>(p - m_pszData) + n + 1;
        return CStringT(p, n);
    }

    // Loads string resource nID from the module this code is compiled into.
    BOOL LoadString(UINT nID) { return LoadString(reinterpret_cast<HINSTANCE>(&__ImageBase), nID); }
    BOOL LoadString(HINSTANCE hInstance, UINT nID) {
        char buf[1024];
        // LoadStringA copies at most 1023 characters and a NUL, truncating longer resources; a
        // result of 0 means nothing was loaded.
        int n = ::LoadStringA(hInstance, nID, buf, sizeof buf);
        if (n <= 0) return FALSE;
        SetString(buf, n);
        return TRUE;
    }

    // A new BSTR holding the text converted from the thread's ANSI code page; NULL on failure.
    BSTR AllocSysString() const {
        // The first pass sizes the UTF-16 text and the second converts into the BSTR; an empty
        // string yields an empty BSTR.
        int n = MultiByteToWideChar(CP_THREAD_ACP, 0, m_pszData, GetLength(), nullptr, 0);
        BSTR b = SysAllocStringLen(nullptr, n);
        if (b && n) MultiByteToWideChar(CP_THREAD_ACP, 0, m_pszData, GetLength(), b, n);
        return b;
    }

private:
    struct Data {
        int nDataLength;
        int nAllocLength;  // -1 for the shared empty string, which is never freed
    };

    // Steps back one Data from the character pointer to reach the header in front of it.
    static Data* Header(const char* p) { return reinterpret_cast<Data*>(const_cast<char*>(p)) - 1; }
    // Out of line, so that the optimiser does not follow writes into fresh buffers back to the
    // shared empty string (which is never written: every write reserves a heap buffer first).
    __attribute__((noinline)) static char* EmptyData() {
        // The header and text sit together in one static object, so the empty string has the same
        // layout as a heap block.
        static struct {
            Data header;
            char text[4];
        } s_empty = {{0, -1}, {0}};
        return s_empty.text;
    }
    static void Free(char* p) {
        // The shared empty string, marked by a capacity of -1, is skipped; a heap block is freed
        // through its header, which is the start of the allocation.
        if (Header(p)->nAllocLength >= 0) HeapFree(GetProcessHeap(), 0, Header(p));
    }
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool InSet(char c, const char* set) { return set && c && strchr(set, c) != nullptr; }

    int AllocLengthOrZero() const { return GetAllocLength() < 0 ? 0 : GetAllocLength(); }

    // Makes room for nLength characters plus the NUL, keeping the text.
    void Reserve(int nLength) {
        // The shared empty string always gets a heap block here, because its capacity of -1 never
        // passes this check.
        if (GetAllocLength() >= 0 && nLength <= GetAllocLength()) return;
        // The length, and the NUL after it, must fit the header's int (a negative length is an
        // addition that overflowed).
        if (nLength < 0 || nLength >= INT_MAX - 1) AtlThrow(E_OUTOFMEMORY);
        // Capacity grows by half again, with a minimum of 32: a request for 100 allocates 150 and
        // a request for 10 allocates 32; the result is capped just below INT_MAX.
        const long long grown = nLength < 32 ? 32 : nLength + static_cast<long long>(nLength) / 2;
        const int nAlloc = static_cast<int>(grown < INT_MAX - 1 ? grown : INT_MAX - 1);
        // The block holds the header, the capacity and one more byte for the NUL.
        Data* d = static_cast<Data*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Data) + nAlloc + 1));
        if (!d) AtlThrow(E_OUTOFMEMORY);
        int len = GetLength();
        d->nDataLength = len;
        d->nAllocLength = nAlloc;
        char* text = reinterpret_cast<char*>(d + 1);
        memcpy(text, m_pszData, len);
        text[len] = 0;
        Free(m_pszData);
        m_pszData = text;
    }
    void SetLengthRaw(int nLength) {
        if (GetAllocLength() < 0) return;  // the shared empty string stays empty
        // The length is clamped into 0..capacity, so the NUL written after it always lands inside
        // the block.
        if (nLength > GetAllocLength()) nLength = GetAllocLength();
        if (nLength < 0) nLength = 0;
        Header(m_pszData)->nDataLength = nLength;
        m_pszData[nLength] = 0;
    }
    void AppendRaw(const char* pch, int nLength) {
        int old = GetLength();
        // Reserve keeps the old text, so only the new characters are copied after it.
        Reserve(old + nLength);
        memcpy(m_pszData + old, pch, nLength);
        SetLengthRaw(old + nLength);
    }
    void AssignWide(const wchar_t* pwch, int nLength) {
        // Truncating first means a failed or empty conversion leaves the string empty.
        Truncate(0);
        if (!pwch || nLength <= 0) return;
        // The first call only measures the ANSI length and the second converts into a buffer of
        // that size; with an explicit length no NUL is converted, so SetLengthRaw writes it.
        int n = WideCharToMultiByte(CP_THREAD_ACP, 0, pwch, nLength, nullptr, 0, nullptr, nullptr);
        if (n <= 0) return;
        char* p = GetBuffer(n);
        WideCharToMultiByte(CP_THREAD_ACP, 0, pwch, nLength, p, n, nullptr, nullptr);
        SetLengthRaw(n);
    }
    template <class Pred>
    CStringT& TrimRightIf(Pred pred) {
        int n = GetLength();
        while (n > 0 && pred(m_pszData[n - 1])) --n;
        Truncate(n);
        return *this;
    }
    template <class Pred>
    CStringT& TrimLeftIf(Pred pred) {
        int i = 0;
        while (i < GetLength() && pred(m_pszData[i])) ++i;
        if (i) Delete(0, i);
        return *this;
    }

    char* m_pszData;
};

// The only instantiation, under ATL's name for the 8-bit string.
typedef CStringT<char, StrTraitATL<char, ChTraitsCRT<char>>> CStringA;

}  // namespace ATL

using ATL::CStringA;
