// The registrar: parses a whole registry script into a tree first, so that a faulty script writes
// nothing, then registers or unregisters the tree.
#include "CRegObject.h"

#include <wchar.h>
#include "CRegKey.h"

namespace ATL {

namespace {

// Process-wide switch read by Apply for every root; set through AtlSetPerUserRegistration.
bool g_bPerUser = false;

// How a key behaves on register and unregister; Plain when no keyword precedes the name.
enum class KeyMode { Plain, ForceRemove, NoRemove, Delete };

// One parsed value; data holds exactly the bytes RegSetValueExW will get, built by ParseValue.
struct RegValue {
    std::wstring name;
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

// One key of the parsed tree; defaultValue counts only when hasDefault is set, so an empty default
// differs from none.
struct RegKeyNode {
    std::wstring name;
    KeyMode mode = KeyMode::Plain;
    bool hasDefault = false;
    RegValue defaultValue;
    std::vector<RegValue> values;
    std::vector<RegKeyNode> subkeys;
};

// One root block; classesRoot lets Apply redirect HKEY_CLASSES_ROOT to the current user.
struct RegRoot {
    HKEY hKey = nullptr;
    bool classesRoot = false;
    std::vector<RegKeyNode> keys;
};

bool EqualNoCase(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// Replaces %NAME% and %%; false for an unknown name or a lone %.
bool Substitute(const wchar_t* p, const std::vector<std::pair<std::wstring, std::wstring>>& replacements,
                std::wstring& out) {
    // Runs over the whole script text before lexing, so replacement text takes part in the syntax:
    // a replacement holding a quote or brace changes how the script parses. Example: with MODULE
    // set to C:\x.dll, s '%MODULE%' becomes s 'C:\x.dll', and 100%% becomes 100%.
    out.clear();
    while (*p) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        if (p[1] == L'%') {
            out += L'%';
            p += 2;
            continue;
        }
        const wchar_t* end = wcschr(p + 1, L'%');
        if (!end) return false;
        std::wstring name(p + 1, end);
        const std::wstring* found = nullptr;
        // The loop does not stop at a match, so the last matching name would win; AddReplacement
        // keeps names unique case-insensitively.
        for (const auto& r : replacements)
            if (_wcsicmp(r.first.c_str(), name.c_str()) == 0) found = &r.second;
        if (!found) return false;
        out += *found;
        p = end + 1;
    }
    return true;
}

// Bad marks an unterminated quote or braced word; End comes at the end of the text.
enum class Tok { End, Word, LBrace, RBrace, Equals, Bad };

struct Token {
    Tok kind = Tok::End;
    std::wstring text;
    // Set for quoted words so that keywords and value types written in quotes are taken as plain
    // names.
    bool quoted = false;
};

// Keeps one token of lookahead: the constructor reads the first token, Take returns it and reads
// the next.
class Lexer {
public:
    explicit Lexer(const wchar_t* p) : m_p(p) { Advance(); }
    const Token& Peek() const { return m_next; }
    Token Take() {
        Token t = m_next;
        Advance();
        return t;
    }

private:
    static bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

    void Advance() {
        while (IsSpace(*m_p)) ++m_p;
        m_next = Token();
        if (!*m_p) return;
        wchar_t c = *m_p;
        // A brace starts a body only when followed by whitespace, the end of the text or };
        // anything else is read as one word up to the next }, so "{ x" opens a body but "{1234}"
        // is a name.
        if (c == L'{' && (IsSpace(m_p[1]) || !m_p[1] || m_p[1] == L'}')) {
            m_next.kind = Tok::LBrace;
            ++m_p;
        } else if (c == L'{') {
            // A GUID written bare: {xxxxxxxx-...}.
            const wchar_t* end = wcschr(m_p, L'}');
            if (!end) {
                m_next.kind = Tok::Bad;
                // Jumps to the end so that after Bad the lexer gives only End.
                m_p += wcslen(m_p);
                return;
            }
            m_next.kind = Tok::Word;
            m_next.text.assign(m_p, end + 1);
            m_p = end + 1;
        } else if (c == L'}') {
            m_next.kind = Tok::RBrace;
            ++m_p;
        } else if (c == L'=') {
            m_next.kind = Tok::Equals;
            ++m_p;
        } else if (c == L'\'') {
            m_next.kind = Tok::Word;
            m_next.quoted = true;
            // Two quotes inside a quoted text stand for one: 'it''s' gives it's.
            for (++m_p;; ++m_p) {
                if (!*m_p) {
                    m_next.kind = Tok::Bad;
                    return;
                }
                if (*m_p == L'\'') {
                    if (m_p[1] != L'\'') break;
                    ++m_p;
                }
                m_next.text += *m_p;
            }
            ++m_p;
        } else {
            // A bare word ends at whitespace or any of { } = and the quote, so a=b gives three
            // tokens.
            m_next.kind = Tok::Word;
            while (*m_p && !IsSpace(*m_p) && *m_p != L'{' && *m_p != L'}' && *m_p != L'=' && *m_p != L'\'')
                m_next.text += *m_p++;
        }
    }

    const wchar_t* m_p;
    Token m_next;
};

// Builds the RegRoot tree by recursive descent over the lexer; any false return rejects the whole
// script.
class Parser {
public:
    explicit Parser(const wchar_t* text) : m_lex(text) {}

    bool ParseScript(std::vector<RegRoot>& roots) {
        while (m_lex.Peek().kind != Tok::End) {
            Token t = m_lex.Take();
            RegRoot root;
            // Each top-level item must be an unquoted root name followed by {.
            if (t.kind != Tok::Word || t.quoted || !RootKey(t.text, root)) return false;
            if (m_lex.Take().kind != Tok::LBrace) return false;
            // values is null here, so a val directly inside a root block is rejected.
            if (!ParseBody(root.keys, nullptr, 0)) return false;
            roots.push_back(std::move(root));
        }
        return true;
    }

private:
    static bool RootKey(const std::wstring& name, RegRoot& root) {
        static const struct {
            const wchar_t* shortName;
            const wchar_t* longName;
            HKEY hKey;
        } roots[] = {{L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                     {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                     {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                     {L"HKU", L"HKEY_USERS", HKEY_USERS}};
        for (const auto& r : roots) {
            if (EqualNoCase(name, r.shortName) || EqualNoCase(name, r.longName)) {
                root.hKey = r.hKey;
                root.classesRoot = r.hKey == HKEY_CLASSES_ROOT;
                return true;
            }
        }
        return false;
    }

    static bool IsKeyword(const Token& t, const wchar_t* word) {
        return t.kind == Tok::Word && !t.quoted && EqualNoCase(t.text, word);
    }

    // Up to and including the closing brace. values is null where named values may not stand.
    bool ParseBody(std::vector<RegKeyNode>& keys, std::vector<RegValue>* values, int depth) {
        // Nesting deeper than 64 bodies is refused, which bounds the recursion.
        if (depth > 64) return false;
        for (;;) {
            Token t = m_lex.Take();
            if (t.kind == Tok::RBrace) return true;
            if (t.kind != Tok::Word) return false;
            // val is recognized only unquoted, so a quoted 'val' names a key.
            if (IsKeyword(t, L"val")) {
                if (!values) return false;
                RegValue v;
                Token name = m_lex.Take();
                if (name.kind != Tok::Word || m_lex.Take().kind != Tok::Equals || !ParseValue(v)) return false;
                v.name = name.text;
                values->push_back(std::move(v));
                continue;
            }
            RegKeyNode key;
            if (IsKeyword(t, L"ForceRemove"))
                key.mode = KeyMode::ForceRemove;
            else if (IsKeyword(t, L"NoRemove"))
                key.mode = KeyMode::NoRemove;
            else if (IsKeyword(t, L"Delete"))
                key.mode = KeyMode::Delete;
            // After a mode keyword the key's name must follow as a word, so ForceRemove directly
            // followed by { or = fails.
            if (key.mode != KeyMode::Plain) {
                t = m_lex.Take();
                if (t.kind != Tok::Word) return false;
            }
            // An empty quoted name '' is rejected.
            if (t.text.empty()) return false;
            key.name = t.text;
            // Both the default value and the body are optional, and they can only come in this
            // order.
            if (m_lex.Peek().kind == Tok::Equals) {
                m_lex.Take();
                if (!ParseValue(key.defaultValue)) return false;
                key.hasDefault = true;
            }
            if (m_lex.Peek().kind == Tok::LBrace) {
                m_lex.Take();
                // Nested bodies accept val entries, which land in this key's values.
                if (!ParseBody(key.subkeys, &key.values, depth + 1)) return false;
            }
            keys.push_back(std::move(key));
        }
    }

    bool ParseValue(RegValue& v) {
        Token type = m_lex.Take();
        Token data = m_lex.Take();
        // The type letter must be bare while the data may be bare or quoted, so d 0x10 and d
        // '0x10' are the same.
        if (type.kind != Tok::Word || type.quoted || data.kind != Tok::Word) return false;
        if (EqualNoCase(type.text, L"s")) {
            v.type = REG_SZ;
            const BYTE* p = reinterpret_cast<const BYTE*>(data.text.c_str());
            // The string is stored as UTF-16 with its NUL: 'ab' gives 6 bytes.
            v.data.assign(p, p + (data.text.size() + 1) * sizeof(wchar_t));
            return true;
        }
        if (EqualNoCase(type.text, L"d")) {
            DWORD dw = 0;
            if (!ParseNumber(data.text, dw)) return false;
            v.type = REG_DWORD;
            const BYTE* p = reinterpret_cast<const BYTE*>(&dw);
            v.data.assign(p, p + sizeof dw);
            return true;
        }
        if (EqualNoCase(type.text, L"b")) {
            // Two hex digits per byte, so an odd count fails: '0A1f' gives the bytes 0x0A and
            // 0x1F.
            if (data.text.size() % 2) return false;
            v.type = REG_BINARY;
            for (size_t i = 0; i < data.text.size(); i += 2) {
                int hi = HexDigit(data.text[i]), lo = HexDigit(data.text[i + 1]);
                if (hi < 0 || lo < 0) return false;
                v.data.push_back(static_cast<BYTE>(hi * 16 + lo));
            }
            return true;
        }
        return false;
    }

    static int HexDigit(wchar_t c) {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    }

    // Decimal, or hexadecimal after 0x; at most 32 bits.
    static bool ParseNumber(const std::wstring& s, DWORD& out) {
        // Example "0x1F": base 16 from index 2, n becomes 1 and then 1*16+15 = 31. "0x" alone is
        // read as decimal and fails on the x; "12a" fails because a gives 10, which is not below
        // base 10.
        unsigned long long n = 0;
        size_t i = 0;
        unsigned base = 10;
        if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
            base = 16;
            i = 2;
        }
        if (i >= s.size()) return false;
        for (; i < s.size(); ++i) {
            int d = HexDigit(s[i]);
            if (d < 0 || static_cast<unsigned>(d) >= base) return false;
            n = n * base + static_cast<unsigned>(d);
            // Checked after every digit so n never overflows: "4294967296" fails at its last
            // digit.
            if (n > 0xFFFFFFFFull) return false;
        }
        out = static_cast<DWORD>(n);
        return true;
    }

    Lexer m_lex;
};

HRESULT FromWin32(LONG lRes) { return HRESULT_FROM_WIN32(static_cast<DWORD>(lRes)); }

// Missing keys count as nothing to remove, both on unregister and before ForceRemove or Delete.
bool NotFound(LONG lRes) { return lRes == ERROR_FILE_NOT_FOUND || lRes == ERROR_PATH_NOT_FOUND; }

// First-level keys that hold everyone's registrations: never removed.
bool IsSharedRootKey(const std::wstring& name) {
    // Compared case-insensitively, and callers apply it only at the first level under a root.
    static const wchar_t* const shared[] = {L"CLSID", L"AppID", L"Interface", L"TypeLib", L"Software"};
    for (const wchar_t* s : shared)
        if (EqualNoCase(name, s)) return true;
    return false;
}

// Deletes bottom-up, since RegDeleteKeyW removes only keys with no subkeys; like RecurseDeleteKey
// it always enumerates index 0 because each deletion moves the next subkey there.
LONG DeleteTree(HKEY hParent, const wchar_t* pszName) {
    HKEY h = nullptr;
    LONG lRes = RegOpenKeyExW(hParent, pszName, 0, KEY_READ | KEY_WRITE, &h);
    if (lRes != ERROR_SUCCESS) return lRes;
    {
        // Owns h so each early return closes it; the block closes it before the key itself is
        // deleted.
        CRegKey key(h);
        wchar_t sub[256];
        for (;;) {
            DWORD n = sizeof sub / sizeof sub[0];
            lRes = RegEnumKeyExW(h, 0, sub, &n, nullptr, nullptr, nullptr, nullptr);
            if (lRes == ERROR_NO_MORE_ITEMS) break;
            if (lRes != ERROR_SUCCESS) return lRes;
            lRes = DeleteTree(h, sub);
            if (lRes != ERROR_SUCCESS) return lRes;
        }
    }
    return RegDeleteKeyW(hParent, pszName);
}

// A null name writes the key's default value.
LONG SetValue(HKEY h, const wchar_t* pszName, const RegValue& v) {
    return RegSetValueExW(h, pszName, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
}

// A key with no subkeys and no values but its default value.
bool HoldsNothingElse(HKEY h) {
    // A failed query counts as not empty, so the key is kept.
    DWORD cSubKeys = 0, cValues = 0;
    if (RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, &cValues, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    if (cSubKeys) return false;
    if (cValues == 0) return true;
    // A single value counts as nothing else only when it is the default (empty name), which
    // unregistering leaves in place.
    return cValues == 1 && RegQueryValueExW(h, L"", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Walks the tree depth-first, writing each key's default and named values before its subkeys; the
// first failure stops everything, leaving what was already written.
HRESULT RegisterKeys(HKEY hParent, const std::vector<RegKeyNode>& keys, bool bFirstLevel) {
    for (const RegKeyNode& key : keys) {
        const bool bShared = bFirstLevel && IsSharedRootKey(key.name);
        if (key.mode == KeyMode::Delete) {
            // A shared first-level Delete key is skipped entirely: neither deleted nor created.
            if (bShared) continue;
            LONG lRes = DeleteTree(hParent, key.name.c_str());
            if (lRes != ERROR_SUCCESS && !NotFound(lRes)) return FromWin32(lRes);
            continue;
        }
        // For a shared first-level key ForceRemove acts like Plain: the key is created and filled
        // without deleting first.
        if (key.mode == KeyMode::ForceRemove && !bShared) {
            LONG lRes = DeleteTree(hParent, key.name.c_str());
            if (lRes != ERROR_SUCCESS && !NotFound(lRes)) return FromWin32(lRes);
        }
        HKEY h = nullptr;
        // Opens the key when it exists, so a Plain key keeps values the script does not mention.
        LONG lRes = RegCreateKeyExW(hParent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WRITE, nullptr, &h, nullptr);
        if (lRes != ERROR_SUCCESS) return FromWin32(lRes);
        // Closes h on every path out of this iteration, the early returns included.
        CRegKey owner(h);
        if (key.hasDefault && (lRes = SetValue(h, nullptr, key.defaultValue)) != ERROR_SUCCESS) return FromWin32(lRes);
        for (const RegValue& v : key.values)
            if ((lRes = SetValue(h, v.name.c_str(), v)) != ERROR_SUCCESS) return FromWin32(lRes);
        HRESULT hr = RegisterKeys(h, key.subkeys, false);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Goes on past failures, so that as much as possible is removed; returns the first failure.
HRESULT UnregisterKeys(HKEY hParent, const std::vector<RegKeyNode>& keys, bool bFirstLevel) {
    // hrFirst keeps only the first real failure; later ones and not-found results are dropped.
    HRESULT hrFirst = S_OK;
    auto note = [&hrFirst](LONG lRes) {
        if (lRes != ERROR_SUCCESS && !NotFound(lRes) && SUCCEEDED(hrFirst)) hrFirst = FromWin32(lRes);
    };
    for (const RegKeyNode& key : keys) {
        KeyMode mode = key.mode;
        // Shared first-level keys act as NoRemove: their listed values and subkeys go, the keys
        // stay.
        if (bFirstLevel && IsSharedRootKey(key.name)) mode = KeyMode::NoRemove;
        // Registering deletes Delete keys, so there is nothing to undo for them.
        if (mode == KeyMode::Delete) continue;
        if (mode == KeyMode::ForceRemove) {
            note(DeleteTree(hParent, key.name.c_str()));
            continue;
        }
        CRegKey owner;
        {
            HKEY h = nullptr;
            LONG lRes = RegOpenKeyExW(hParent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, &h);
            // A key that cannot be opened is skipped along with its whole subtree.
            if (lRes != ERROR_SUCCESS) {
                note(lRes);
                continue;
            }
            owner.Attach(h);
        }
        // Children go first so the emptiness check below sees them gone.
        HRESULT hr = UnregisterKeys(owner, key.subkeys, false);
        if (FAILED(hr) && SUCCEEDED(hrFirst)) hrFirst = hr;
        for (const RegValue& v : key.values) note(RegDeleteValueW(owner, v.name.c_str()));
        if (mode == KeyMode::NoRemove) continue;
        const bool bEmpty = HoldsNothingElse(owner);
        // The handle is closed before the key is deleted through its parent.
        owner.Close();
        // A key that still holds unlisted values or subkeys is kept.
        if (bEmpty) note(RegDeleteKeyW(hParent, key.name.c_str()));
    }
    return hrFirst;
}

}  // namespace

// Always succeeds; affects every later Apply in the process.
HRESULT AtlSetPerUserRegistration(bool bEnable) {
    g_bPerUser = bEnable;
    return S_OK;
}

HRESULT AtlGetPerUserRegistration(bool* pbEnabled) {
    if (!pbEnabled) return E_POINTER;
    *pbEnabled = g_bPerUser;
    return S_OK;
}

HRESULT CRegObject::AddReplacement(LPCOLESTR lpszKey, LPCOLESTR lpszItem) {
    // Null or empty names and a null text are rejected; an empty text is allowed. A name already
    // present, in any letter case, has its text replaced rather than added twice.
    if (!lpszKey || !*lpszKey || !lpszItem) return E_INVALIDARG;
    for (auto& r : m_replacements) {
        if (_wcsicmp(r.first.c_str(), lpszKey) == 0) {
            r.second = lpszItem;
            return S_OK;
        }
    }
    m_replacements.emplace_back(lpszKey, lpszItem);
    return S_OK;
}

HRESULT CRegObject::ClearReplacements() {
    m_replacements.clear();
    return S_OK;
}

HRESULT CRegObject::Apply(LPCOLESTR lpszScript, bool bRegister) {
    if (!lpszScript) return E_INVALIDARG;
    std::wstring text;
    std::vector<RegRoot> roots;
    // Substitution and parsing finish before any registry call, so a faulty script writes nothing;
    // both failures give the same DISP_E_EXCEPTION.
    if (!Substitute(lpszScript, m_replacements, text) || !Parser(text.c_str()).ParseScript(roots))
        return DISP_E_EXCEPTION;

    HRESULT hrFirst = S_OK;
    for (const RegRoot& root : roots) {
        CRegKey classes;
        HKEY hRoot = root.hKey;
        // With per-user registration HKCR maps to HKCU\Software\Classes: registering creates it,
        // unregistering only opens it and quietly skips the root when it is missing.
        if (root.classesRoot && g_bPerUser) {
            LONG lRes = bRegister ? classes.Create(HKEY_CURRENT_USER, TEXT("Software\\Classes"))
                                  : classes.Open(HKEY_CURRENT_USER, TEXT("Software\\Classes"));
            if (lRes != ERROR_SUCCESS) {
                // Registering stops at the first failure, and roots already written stay written.
                if (bRegister) return FromWin32(lRes);
                if (!NotFound(lRes) && SUCCEEDED(hrFirst)) hrFirst = FromWin32(lRes);
                continue;
            }
            hRoot = classes;
        }
        // Unregistering goes on through every root and reports the first failure.
        if (bRegister) {
            HRESULT hr = RegisterKeys(hRoot, root.keys, true);
            if (FAILED(hr)) return hr;
        } else {
            HRESULT hr = UnregisterKeys(hRoot, root.keys, true);
            if (FAILED(hr) && SUCCEEDED(hrFirst)) hrFirst = hr;
        }
    }
    return hrFirst;
}

HRESULT CRegObject::ApplyResource(HINSTANCE hInst, UINT nID, LPCOLESTR szType, bool bRegister) {
    HRSRC hRsrc = FindResourceW(hInst, MAKEINTRESOURCEW(nID), szType);
    if (!hRsrc) return HRESULT_FROM_WIN32(GetLastError());
    HGLOBAL hGlobal = LoadResource(hInst, hRsrc);
    // LockResource runs only on a loaded resource; a null pointer ends the call with the last
    // error.
    const char* pData = hGlobal ? static_cast<const char*>(LockResource(hGlobal)) : nullptr;
    DWORD cb = SizeofResource(hInst, hRsrc);
    if (!pData) return HRESULT_FROM_WIN32(GetLastError());
    // The first call measures the converted length; an empty resource gives an empty script, which
    // parses to no roots and returns S_OK.
    int n = cb ? MultiByteToWideChar(CP_ACP, 0, pData, static_cast<int>(cb), nullptr, 0) : 0;
    std::wstring script(static_cast<size_t>(n), L'\0');
    if (n) MultiByteToWideChar(CP_ACP, 0, pData, static_cast<int>(cb), &script[0], n);
    // A resource may carry trailing NULs.
    script.resize(wcslen(script.c_str()));
    return Apply(script.c_str(), bRegister);
}

}  // namespace ATL
