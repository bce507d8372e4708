// Overwriting a file in place before it is deleted.
#include "HttpHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ScopedHandle.h"
#include "TestFolder.h"

namespace {

using corvtest::ScratchFolder;

// Rewinds to offset 0 and reads the whole file. The string is then cut to the count ReadFile
// reported, so a short or failed read gives a shorter string instead of trailing NULs.
std::string Contents(HANDLE file) {
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    if (!bytes.empty()) ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    return bytes;
}

// Creates the file, or truncates it if it exists, with read-write access and share mode 0, then
// writes the bytes. The returned handle is left positioned just past the written data.
CScopedHandle OpenWith(const std::string& path, const std::string& bytes) {
    CScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return file;
}

TEST(WipeFile, LeavesRandomBytesOfTheSameSize) {
    ScratchFolder scratch("wipe");
    // 10 is a tiny file, 4096 is exactly one 4 KB block, and 70001 is not a multiple of 4096.
    for (size_t size : {10u, 4096u, 70001u}) {
        const std::string original(size, 'S');
        CScopedHandle file = OpenWith(scratch / "secret.txt", original);
        ASSERT_TRUE(file.IsValid());
        WipeFile(file.Get());
        const std::string after = Contents(file.Get());
        ASSERT_EQ(after.size(), size);
        // Random bytes match the old byte about once in 256.
        const size_t kept = static_cast<size_t>(std::count(after.begin(), after.end(), 'S'));
        // For 70001 bytes the bound is 70001 / 64 + 2 = 1095, about four times the roughly 273
        // matches chance alone gives. For 10 bytes the bound is 0 + 2 = 2.
        EXPECT_LE(kept, size / 64 + 2) << "plain text left in a file of " << size;
        // The last pass is random, not the fixed 0x55 pass before it.
        EXPECT_NE(after, std::string(size, '\x55'));
        // Fails when every byte equals the first one, so a uniform fill of any value is rejected.
        EXPECT_NE(after.find_first_not_of(after[0]), std::string::npos);
    }
}

TEST(WipeFile, EmptyFileAndNoHandle) {
    ScratchFolder scratch("wipe-empty");
    CScopedHandle file = OpenWith(scratch / "empty.txt", "");
    WipeFile(file.Get());
    EXPECT_EQ(GetFileSize(file.Get(), nullptr), 0u);
    WipeFile(INVALID_HANDLE_VALUE);  // nothing to do, no crash
    WipeFile(nullptr);
}

TEST(WipeFile, ReadOnlyHandleLeavesTheFile) {
    ScratchFolder scratch("wipe-readonly");
    { OpenWith(scratch / "keep.txt", "keep these bytes"); }
    CScopedHandle file(CreateFileA((scratch / "keep.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    WipeFile(file.Get());
    EXPECT_EQ(Contents(file.Get()), "keep these bytes");
}

}  // namespace
