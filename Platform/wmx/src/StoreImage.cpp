/*
 * Converts between a store file's bytes and a StoreImage. The 32-byte header holds the magic, the
 * key length, the record count, a CRC-32 of everything after the header, and a CRC-32 of the
 * header's first 20 bytes, followed by zero padding. Each record follows as a 2-byte little-endian
 * length and its bytes, in strictly ascending key order. ParseStoreImage checks all of this,
 * SerializeStoreImage writes it, and Insert keeps the order by binary search.
 */
#include "StoreImage.h"

#include <algorithm>
#include <cstring>

#include "Crc32.h"
#include "wmx.h"

namespace wmxfile {
namespace {

// Only the first kMagicSize bytes are used, not the terminator.
const char kMagic[] = "WMXSTOR1";
const size_t kMagicSize = 8;

// Little-endian. The caller must ensure at + 4 <= size.
uint32_t ReadWord(const std::string& bytes, size_t at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Compares only each record's key prefix, so the records must already be sorted by key.
size_t StoreImage::LowerBound(const std::string& key) const {
    auto found = std::lower_bound(records.begin(), records.end(), key,
                                  [this](const std::string& record, const std::string& k) { return KeyOf(record) < k; });
    return static_cast<size_t>(found - records.begin());
}

long StoreImage::Insert(const std::string& record) {
    // A record shorter than the key length has no full key. The upper limit matches what the
    // 2-byte length prefix can hold.
    if (record.size() < keyLength || record.size() > kMaxRecordLength) return -WMX_ERR_RECORD_LENGTH;
    const std::string key = KeyOf(record);
    size_t at = LowerBound(key);
    if (at < records.size() && KeyOf(records[at]) == key) return -WMX_ERR_DUPLICATE_KEY;
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), record);
    return 0;
}

long ParseStoreImage(const std::string& bytes, StoreImage* image) {
    image->records.clear();
    // Compares only as many bytes as exist. For example, a five-byte file that starts like the
    // magic counts as corrupt rather than foreign.
    const size_t compared = std::min(bytes.size(), kMagicSize);
    if (bytes.empty() || memcmp(bytes.data(), kMagic, compared) != 0) return -WMX_ERR_FOREIGN;
    if (bytes.size() < kHeaderSize) return -WMX_ERR_CORRUPT;
    // The header checksum is checked before any header field is trusted.
    if (corvjet::Crc32(bytes.data(), 20) != ReadWord(bytes, 20)) return -WMX_ERR_CORRUPT;
    for (size_t i = 24; i < kHeaderSize; ++i)
        if (bytes[i] != 0) return -WMX_ERR_CORRUPT;
    const uint32_t keyLength = ReadWord(bytes, 8);
    const uint32_t count = ReadWord(bytes, 12);
    if (keyLength == 0 || keyLength > kMaxRecordLength) return -WMX_ERR_CORRUPT;
    if (corvjet::Crc32(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize) != ReadWord(bytes, 16))
        return -WMX_ERR_CORRUPT;

    image->keyLength = keyLength;
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        // at never exceeds size, so this subtraction cannot wrap.
        if (bytes.size() - at < 2) return -WMX_ERR_CORRUPT;
        const size_t length = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
        at += 2;
        if (bytes.size() - at < length || length < keyLength) return -WMX_ERR_CORRUPT;
        std::string record = bytes.substr(at, length);
        at += length;
        // Keys strictly ascending: sorted and unique.
        if (!image->records.empty() && !(image->KeyOf(image->records.back()) < image->KeyOf(record)))
            return -WMX_ERR_CORRUPT;
        image->records.push_back(std::move(record));
    }
    // Bytes left over after the last counted record make the file corrupt.
    if (at != bytes.size()) return -WMX_ERR_CORRUPT;
    return 0;
}

std::string SerializeStoreImage(const StoreImage& image) {
    std::string bytes(kHeaderSize, '\0');
    memcpy(&bytes[0], kMagic, kMagicSize);
    PutWord(&bytes, 8, image.keyLength);
    PutWord(&bytes, 12, static_cast<uint32_t>(image.records.size()));
    for (const std::string& record : image.records) {
        bytes += static_cast<char>(record.size() & 0xFF);
        bytes += static_cast<char>((record.size() >> 8) & 0xFF);
        bytes += record;
    }
    // The body checksum goes in first, because the header checksum covers bytes 0 to 19, which
    // include it.
    PutWord(&bytes, 16, corvjet::Crc32(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize));
    PutWord(&bytes, 20, corvjet::Crc32(bytes.data(), 20));
    return bytes;
}

}  // namespace wmxfile
