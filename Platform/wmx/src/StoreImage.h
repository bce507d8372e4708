// The contents of one file of the older store format (see wmx.h): its key length and its records
// in key byte order, read from and written to the file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wmxfile {

const size_t kHeaderSize = 32;
const size_t kMaxRecordLength = 65535;

struct StoreImage {
    uint32_t keyLength = 0;
    std::vector<std::string> records;

    // The record's key: its first keyLength bytes.
    std::string KeyOf(const std::string& record) const { return record.substr(0, keyLength); }
    // The position of the first record whose key is not less than the key.
    size_t LowerBound(const std::string& key) const;
    // 0, -WMX_ERR_RECORD_LENGTH or -WMX_ERR_DUPLICATE_KEY.
    long Insert(const std::string& record);
};

// 0 with the image, -WMX_ERR_FOREIGN when the bytes are not of this format, -WMX_ERR_CORRUPT when
// they are but are damaged or cut short.
long ParseStoreImage(const std::string& bytes, StoreImage* image);
std::string SerializeStoreImage(const StoreImage& image);

}  // namespace wmxfile
