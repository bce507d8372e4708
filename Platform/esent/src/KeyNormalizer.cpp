/*
 * Builds index keys whose byte order is the index order. Each value becomes one segment: a NULL is
 * a single marker byte, and any other value is a marker byte, its escaped content key and a zero
 * terminator. A descending segment has all its bits inverted, and record ids are appended
 * big-endian. ContentKey sends text through TextOf and the locale sort key, and reorders
 * fixed-size numbers so that a byte comparison matches the numeric comparison. Fingerprint runs
 * fixed probe strings through AppendSegment and hashes the result, caching one value per locale
 * and flags pair.
 */
#include "KeyNormalizer.h"

#include <cstring>
#include <map>
#include <utility>

#include "Crc32.h"

namespace corvjet {
namespace {

// A segment starts with one of these bytes, so a NULL sorts before every value.
constexpr unsigned char kNullSegment = 0x01;
constexpr unsigned char kValueSegment = 0x02;

// With code page 1200 the bytes are copied as UTF-16 units, and an odd trailing byte is dropped.
// Other pages are converted, with 0 meaning the ANSI page. If conversion fails, each byte widens
// to one unit.
std::wstring TextOf(const Column &column, std::string_view bytes) {
  std::wstring text;
  if (column.cp == 1200) {
    text.resize(bytes.size() / 2);
    if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
  } else if (!bytes.empty()) {
    UINT cp = column.cp == 0 ? CP_ACP : column.cp;
    int n = MultiByteToWideChar(cp, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n > 0) {
      text.resize(n);
      MultiByteToWideChar(cp, 0, bytes.data(), int(bytes.size()), &text[0], n);
    } else {
      for (unsigned char ch : bytes) text.push_back(wchar_t(ch));
    }
  }
  // A text ends at its first zero character: a terminator passed with key data takes no part.
  size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return text;
}

// Asks LCMapStringW for the size, then fills. With LCMAP_SORTKEY the output is a byte string
// counted in bytes, which is why it is written into a std::string. Empty text gives an empty key.
std::string SortKey(std::wstring text, unsigned long lcid, unsigned long mapFlags) {
  if (text.empty()) return std::string();
  DWORD flags = LCMAP_SORTKEY | mapFlags;
  int n = LCMapStringW(lcid, flags, text.data(), int(text.size()), nullptr, 0);
  if (n > 0) {
    std::string key(size_t(n), '\0');
    n = LCMapStringW(lcid, flags, text.data(), int(text.size()),
                     reinterpret_cast<LPWSTR>(&key[0]), n);
    if (n > 0) {
      key.resize(size_t(n));
      // The trailing zero of the sort key is dropped, so the only 0x00 left in a segment is its
      // terminator.
      if (!key.empty() && key.back() == '\0') key.pop_back();
      return key;
    }
  }
  // The locale cannot give a sort key: compare the upper-cased UTF-16 units instead.
  CharUpperBuffW(&text[0], DWORD(text.size()));
  std::string key;
  for (wchar_t ch : text) {
    // The high byte goes first, so byte order matches unit order.
    key.push_back(char((ch >> 8) & 0xFF));
    key.push_back(char(ch & 0xFF));
  }
  return key;
}

// The stored little-endian number as big-endian bytes that order like the signed number.
std::string SignedOrder(std::string_view bytes) {
  // Reversing the bytes makes the value big-endian, and flipping the sign bit orders it as a
  // signed number. A Short of -1 (FF FF) becomes 7F FF, and 1 (01 00) becomes 80 01, so -1 sorts
  // first.
  std::string out(bytes.rbegin(), bytes.rend());
  out[0] = char(out[0] ^ 0x80);
  return out;
}

// IEEE numbers: negative values reverse their order, so they are inverted whole.
std::string FloatOrder(std::string_view bytes) {
  // 1.0f is stored as 3F800000, and flipping its sign bit gives BF800000. -1.0f is BF800000, which
  // inverts to 407FFFFF. So -1 sorts below 1, and larger negatives invert to smaller bytes.
  std::string out(bytes.rbegin(), bytes.rend());
  if (out[0] & 0x80) {
    for (char &c : out) c = char(~c);
  } else {
    out[0] = char(out[0] ^ 0x80);
  }
  return out;
}

std::string ContentKey(const Column &column, std::string_view bytes, unsigned long lcid,
                       unsigned long mapFlags) {
  if (column.IsText()) return SortKey(TextOf(column, bytes), lcid, mapFlags);
  size_t fixed = column.FixedSize();
  // Variable-length types, and fixed types whose value has the wrong size, are keyed on their raw
  // bytes.
  if (fixed == 0 || bytes.size() != fixed) return std::string(bytes);
  switch (column.coltyp) {
    case JET_coltypBit:
      // Any nonzero Bit value keys as FF, so all true values are equal.
      return std::string(1, bytes[0] ? char(0xFF) : char(0));
    case JET_coltypUnsignedByte:
      return std::string(bytes);
    case JET_coltypIEEESingle:
    case JET_coltypIEEEDouble:
    case JET_coltypDateTime:
      return FloatOrder(bytes);
    default:
      // The remaining fixed types (Short, Long and Currency) use signed order.
      return SignedOrder(bytes);
  }
}

}  // namespace

unsigned long KeyNormalizer::DefaultMapFlags() {
  return NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;
}

void KeyNormalizer::AppendSegment(std::string *key, const Column &column, const Value &value,
                                  bool descending, unsigned long lcid, unsigned long mapFlags) {
  std::string segment;
  if (!value) {
    segment.push_back(char(kNullSegment));
  } else {
    std::string content = ContentKey(column, *value, lcid, mapFlags);
    segment.reserve(content.size() + 8);
    segment.push_back(char(kValueSegment));
    // 0x00 ends the segment, so 0x00 and 0x01 inside are escaped in an order-keeping way.
    for (char ch : content) {
      unsigned char b = static_cast<unsigned char>(ch);
      // 0x00 becomes 01 01, 0x01 becomes 01 02, and larger bytes are unchanged. With the 0x00
      // terminator, "ab" sorts before "abc".
      if (b <= 1) {
        segment.push_back(char(1));
        segment.push_back(char(b + 1));
      } else {
        segment.push_back(ch);
      }
    }
    segment.push_back('\0');
  }
  if (descending) {
    // Inverting the whole segment, markers and terminator included, reverses its order while
    // keeping it self-delimiting.
    for (char &c : segment) c = char(~c);
  }
  key->append(segment);
}

void KeyNormalizer::AppendRowId(std::string *key, uint64_t rowid) {
  for (int shift = 56; shift >= 0; shift -= 8) key->push_back(char((rowid >> shift) & 0xFF));
}

uint32_t KeyNormalizer::Fingerprint(unsigned long lcid, unsigned long mapFlags) {
  // Computed once per lcid and flags pair, then kept for the life of the process.
  static std::map<std::pair<unsigned long, unsigned long>, uint32_t> cache;
  auto found = cache.find({lcid, mapFlags});
  if (found != cache.end()) return found->second;
  static const wchar_t *const probes[] = {
      L"abc", L"ABC", L"Ab-c", L"a b", L"\x00e9t\x00e9", L"ETE", L"\x00df", L"0129", L"_x.y",
      L"\xff21\xff22", L"\x30a2", L"\x3042", L"zz", L"Z"};
  // A LongText column with code page 1200 feeds each probe in as its raw UTF-16 units.
  Column text;
  text.coltyp = JET_coltypLongText;
  text.cp = 1200;
  std::string all;
  for (const wchar_t *probe : probes) {
    std::string bytes(reinterpret_cast<const char *>(probe), wcslen(probe) * sizeof(wchar_t));
    AppendSegment(&all, text, Value(bytes), false, lcid, mapFlags);
  }
  uint32_t fingerprint = Crc32(all.data(), all.size());
  cache.emplace(std::make_pair(lcid, mapFlags), fingerprint);
  return fingerprint;
}

}  // namespace corvjet
