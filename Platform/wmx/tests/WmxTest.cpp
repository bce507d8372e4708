// WMX.DLL as the credential store and the fixtures call it: files written and read back, the
// result codes of damaged, foreign, locked and missing files, positioned reads, the handle bit the
// entries ignore, the version operation and the test switch of wmx_Open.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "wmx.h"

namespace {

// Owns a BSTR whose bytes are exactly the string's bytes, so an entry that takes its arguments by
// address can be given &text; the destructor frees it when the scope ends.
struct Bstr {
    BSTR text;
    explicit Bstr(const std::string& bytes)
        : text(SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()))) {}
    ~Bstr() { SysFreeString(text); }
};

// The bytes of a record BSTR; "(null)" for none.
std::string Take(BSTR record) {
    if (!record) return "(null)";
    // SysStringByteLen counts bytes, not characters, so 8-bit bytes and zeros in a record survive
    // the copy; the BSTR is freed only after this copy.
    std::string bytes(reinterpret_cast<const char*>(record), SysStringByteLen(record));
    SysFreeString(record);
    return bytes;
}

// A missing file leaves the stream failed, which gives an empty string rather than an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The mode goes by address because every entry takes its arguments that way; the path BSTR is
// freed when the call returns.
long Open(const std::string& path, long mode = WMX_MODE_SHARED_READ) {
    Bstr name(path);
    return wmx_Open(&name.text, &mode);
}

long Close(long handle) { return wmx_Close(&handle); }

// A file of the test's own in the temporary folder, deleted afterwards.
class TempFile {
public:
    TempFile() {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        // Only the name is made and the file itself is not created, so wmx_Create, which refuses
        // an existing file, can use the path, and Open of a TempFile that was never written finds
        // no file.
        m_path = std::string(folder) + corvtest::UniqueName("wmx") + ".dat";
    }
    ~TempFile() { DeleteFileA(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Writes the records through the library (key length 4); every insert must succeed.
void WriteStore(const std::string& path, const std::vector<std::string>& records, long keyLength = 4) {
    Bstr name(path);
    long handle = wmx_Create(&name.text, &keyLength);
    // ASSERT_* returns only from this void helper, so a caller cannot tell that the store was not
    // written unless its own checks fail afterwards.
    ASSERT_GE(handle, 1);
    for (const std::string& record : records) {
        Bstr bytes(record);
        ASSERT_EQ(0, wmx_Insert(&handle, &bytes.text)) << record;
    }
    ASSERT_EQ(0, Close(handle));
}

std::vector<std::string> ReadAll(long handle) {
    std::vector<std::string> records;
    // Key number 1 is the only key that wmx_GetFirst reads.
    long keyNumber = 1;
    // The loop ends on the null that wmx_GetNext returns after the last record; Take frees each
    // record as it copies it.
    for (BSTR record = wmx_GetFirst(&handle, &keyNumber); record; record = wmx_GetNext(&handle))
        records.push_back(Take(record));
    return records;
}

TEST(Wmx, WritesRecordsInKeyOrderAndReadsThemBack) {
    TempFile file;
    Bstr name(file.path());
    long keyLength = 4;
    long handle = wmx_Create(&name.text, &keyLength);
    ASSERT_GE(handle, 1);
    // A second create of the same path is refused while the first handle is still open.
    EXPECT_EQ(-WMX_ERR_EXISTS, wmx_Create(&name.text, &keyLength));
    struct {
        const char* record;
        long result;
    } inserts[] = {
        {"bb  two", 0}, {"a   one", 0}, {"Bb  capital", 0}, {"bb  again", -WMX_ERR_DUPLICATE_KEY},
        {"abc", -WMX_ERR_RECORD_LENGTH}, {"\xe9t\xe9 eight-bit", 0}, {"c   ", 0},
    };
    // Keys are the first 4 bytes: "bb  again" repeats the key of "bb  two", "abc" is one byte
    // shorter than the key, and "c   " is a key with an empty value, which is accepted.
    for (const auto& insert : inserts) {
        Bstr record(insert.record);
        EXPECT_EQ(insert.result, wmx_Insert(&handle, &record.text)) << insert.record;
    }
    // 4 + 65532 = 65,536 bytes, one more than the 16-bit record length can hold.
    Bstr tooLong("abcd" + std::string(65532, 'x'));
    EXPECT_EQ(-WMX_ERR_RECORD_LENGTH, wmx_Insert(&handle, &tooLong.text));
    // Another handle cannot open the file while this one holds it for writing.
    EXPECT_EQ(-WMX_ERR_DENIED, Open(file.path()));
    ASSERT_EQ(0, Close(handle));
    // After a close the handle number is free, so closing it again reports it as not open.
    EXPECT_EQ(-WMX_ERR_NOT_OPEN, Close(handle));

    const std::string bytes = ReadFile(file.path());
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ("WMXSTOR1", bytes.substr(0, 8));
    // Byte 8 is the low byte of the little-endian key length (4); byte 12 is the low byte of the
    // record count, which is 5 because two of the seven inserts were refused.
    EXPECT_EQ(4, bytes[8]);
    EXPECT_EQ(5, bytes[12]);
    // Bytes 24 to 31 are the reserved zero bytes that end the 32-byte header.
    EXPECT_EQ(std::string(8, '\0'), bytes.substr(24, 8));

    handle = Open(file.path());
    ASSERT_GE(handle, 1);
    // Key order is unsigned byte order: 'B' (0x42) comes before 'a' (0x61), 'b' and 'c', and 0xE9
    // comes last even though it would be negative as a signed char.
    const std::vector<std::string> expected = {"Bb  capital", "a   one", "bb  two", "c   ", "\xe9t\xe9 eight-bit"};
    EXPECT_EQ(expected, ReadAll(handle));
    // A read handle writes nothing; shared readers are welcome.
    Bstr record("d   four");
    EXPECT_EQ(-WMX_ERR_ACCESS, wmx_Insert(&handle, &record.text));
    long second = Open(file.path());
    EXPECT_GE(second, 1);
    // Each shared reader gets a handle number of its own.
    EXPECT_NE(handle, second);
    EXPECT_EQ(0, Close(second));
    EXPECT_EQ(0, Close(handle));
    // Closing handles that made no change leaves the file byte for byte as it was.
    EXPECT_EQ(bytes, ReadFile(file.path()));
}

TEST(Wmx, RefusesDamagedForeignMissingAndLockedFiles) {
    TempFile good;
    WriteStore(good.path(), {"key1value one", "key2value two"});
    const std::string bytes = ReadFile(good.path());
    // Copies the good file and flips the lowest bit of one byte, so each case damages exactly one
    // byte.
    auto flipped = [&](size_t at) {
        std::string copy = bytes;
        copy[at] = static_cast<char>(copy[at] ^ 0x01);
        return copy;
    };
    struct {
        const char* what;
        std::string contents;
        long result;
    } cases[] = {
        {"empty", "", -WMX_ERR_FOREIGN},
        {"another format's header", std::string(bytes).replace(0, 8, "CORVJET1"), -WMX_ERR_FOREIGN},
        {"text", "key1\tvalue\r\n", -WMX_ERR_FOREIGN},
        {"only the magic's start", "WMXS", -WMX_ERR_CORRUPT},
        {"header cut short", bytes.substr(0, 20), -WMX_ERR_CORRUPT},
        {"last record cut short", bytes.substr(0, bytes.size() - 1), -WMX_ERR_CORRUPT},
        {"a byte appended", bytes + "x", -WMX_ERR_CORRUPT},
        {"key length flipped", flipped(8), -WMX_ERR_CORRUPT},
        {"header CRC flipped", flipped(21), -WMX_ERR_CORRUPT},
        {"reserved byte set", flipped(30), -WMX_ERR_CORRUPT},
        {"record byte flipped", flipped(bytes.size() - 3), -WMX_ERR_CORRUPT},
        {"record length flipped", flipped(32), -WMX_ERR_CORRUPT},
    };
    // Empty files, text and another format's magic count as foreign; a file that starts with this
    // format's magic but is short or inconsistent counts as corrupt. Byte 21 lies inside the
    // header CRC (bytes 20 to 23), byte 30 is reserved, byte 32 is the first record's length, and
    // the last 3 bytes are record data covered by the records' CRC.
    for (const auto& c : cases) {
        TempFile file;
        WriteFile(file.path(), c.contents);
        long result = Open(file.path());
        EXPECT_EQ(c.result, result) << c.what;
        // An open that succeeds by mistake is closed, so that it does not hold the file and skew
        // the checks that follow.
        if (result > 0) Close(result);
        // An open that is refused must not change or repair the file.
        EXPECT_EQ(c.contents, ReadFile(file.path())) << c.what << ": the file changed";
    }

    TempFile missing;
    // The TempFile was never written, so the path names no file.
    EXPECT_EQ(-WMX_ERR_IO, Open(missing.path()));
    // Mode 2 is neither exclusive (0) nor shared read (1).
    EXPECT_EQ(-WMX_ERR_ACCESS, Open(good.path(), 2));

    long writer = Open(good.path(), WMX_MODE_EXCLUSIVE);
    ASSERT_GE(writer, 1);
    // An exclusive holder shuts out both shared and exclusive opens.
    EXPECT_EQ(-WMX_ERR_DENIED, Open(good.path()));
    EXPECT_EQ(-WMX_ERR_DENIED, Open(good.path(), WMX_MODE_EXCLUSIVE));
    EXPECT_EQ(0, Close(writer));
    // Closed without a change: the file is as it was.
    EXPECT_EQ(bytes, ReadFile(good.path()));

    std::vector<long> handles;
    // With every earlier handle closed, numbers are handed out from 1, so the 63rd open gets 63
    // and the 64th finds no free handle.
    for (int i = 0; i < 63; ++i) handles.push_back(Open(good.path()));
    EXPECT_EQ(63, handles.back());
    EXPECT_EQ(-WMX_ERR_TOO_MANY, Open(good.path()));
    for (long handle : handles) EXPECT_EQ(0, Close(handle));
}

TEST(Wmx, PositionsAtTheFirstKeyEqualOrGreaterAndIgnoresTheHandleBit) {
    TempFile file;
    WriteStore(file.path(), {"abc one", "abd two", "b   three", "ba  four"});
    long handle = Open(file.path());
    ASSERT_GE(handle, 1);
    // With the flag bit set the handle still names the same file, for reads and for the close at
    // the end.
    long flagged = handle | WMX_HANDLE_FLAG;
    long keyNumber = 1;
    struct {
        const char* key;
        const char* first;
        const char* next;
    } cases[] = {
        {"ab", "abc one", "abd two"},     // padded with spaces: "ab  " sorts before "abc "
        {"abd ", "abd two", "b   three"},
        {"abe", "b   three", "ba  four"},
        {"ba  and more", "ba  four", "(null)"},  // only the key length counts
        {"zz", "(null)", "(null)"},
    };
    for (const auto& c : cases) {
        Bstr key(c.key);
        EXPECT_EQ(c.first, Take(wmx_GetEqualOrGreater(&flagged, &keyNumber, &key.text))) << c.key;
        EXPECT_EQ(c.next, Take(wmx_GetNext(&flagged))) << c.key;
    }
    // GetFirst positions the reader afresh after a search that found nothing.
    EXPECT_EQ("abc one", Take(wmx_GetFirst(&flagged, &keyNumber)));
    long otherKey = 2;
    // Key number 2 reads nothing, even through a handle that is open.
    EXPECT_EQ("(null)", Take(wmx_GetFirst(&handle, &otherKey)));
    // Closing through the flagged number closes the plain handle, so both reads after it return
    // null.
    EXPECT_EQ(0, Close(flagged));
    EXPECT_EQ("(null)", Take(wmx_GetFirst(&handle, &keyNumber)));
    EXPECT_EQ("(null)", Take(wmx_GetNext(&handle)));
}

TEST(Wmx, ExportsEveryEntryAndAnswersTheOperationBlock) {
    // GetModuleHandleA finds only a module that is already loaded; the test calls the library's
    // entries directly, so it is loaded here.
    HMODULE library = GetModuleHandleA("WMX.DLL");
    ASSERT_NE(nullptr, library);
    const char* implemented[] = {"wmx_udt", "wmx_Open", "wmx_GetFirst", "wmx_GetNext",
                                 "wmx_GetEqualOrGreater", "wmx_Close", "wmx_Create", "wmx_Insert"};
    for (const char* name : implemented) EXPECT_NE(nullptr, GetProcAddress(library, name)) << name;
// For each name in WMX_OTHER_ENTRIES, the export is looked up, cast through void* to a stdcall
// function with no arguments, and called; each must answer -WMX_ERR_NOT_OPEN.
#define WMX_CHECK_OTHER(name)                                                                     \
    {                                                                                             \
        auto entry = reinterpret_cast<long(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(library, #name))); \
        ASSERT_NE(nullptr, entry) << #name;                                                       \
        EXPECT_EQ(-WMX_ERR_NOT_OPEN, entry()) << #name;                                           \
    }
    WMX_OTHER_ENTRIES(WMX_CHECK_OTHER)
#undef WMX_CHECK_OTHER

    long version[7] = {WMX_UDT_VERSION};
    EXPECT_EQ(0, wmx_udt(version));
    EXPECT_EQ(WMX_LIBRARY_VERSION, version[6]);
    // 27 lies between the two operations the header defines, so it is an operation the library
    // does not know.
    long unknown[7] = {27};
    EXPECT_EQ(-WMX_ERR_NOT_OPEN, wmx_udt(unknown));

    TempFile file;
    WriteStore(file.path(), {"key1value"});
    long reader = Open(file.path());
    // The path with "x" appended does not exist, and an exclusive open does not create it.
    long writer = Open(file.path() + "x", WMX_MODE_EXCLUSIVE);
    EXPECT_EQ(-WMX_ERR_IO, writer);
    ASSERT_GE(reader, 1);
    long closeAll[7] = {WMX_UDT_CLOSE_ALL};
    // The operation reports success both as its return value and in the block's last word.
    EXPECT_EQ(0, wmx_udt(closeAll));
    EXPECT_EQ(0, closeAll[6]);
    long keyNumber = 1;
    // The reader was closed by the close-all operation, so it reads nothing and cannot be closed a
    // second time.
    EXPECT_EQ("(null)", Take(wmx_GetFirst(&reader, &keyNumber)));
    EXPECT_EQ(-WMX_ERR_NOT_OPEN, Close(reader));
}

TEST(Wmx, TheSwitchFailsTheNthOpenOnce) {
    TempFile file;
    WriteStore(file.path(), {"key1value"});
    // "2:46" makes the second open after the variable is set fail with -46, the value of
    // WMX_ERR_DENIED; the first and third opens are not affected.
    SetEnvironmentVariableA("CORV_WMX_OPEN_ERROR", "2:46");
    long first = Open(file.path());
    EXPECT_GE(first, 1);
    EXPECT_EQ(-46, Open(file.path()));
    long third = Open(file.path());
    EXPECT_GE(third, 1);
    char value[16];
    // The library runs in this process, so its removal of the variable shows here: the lookup
    // finds nothing and returns 0.
    EXPECT_EQ(0u, GetEnvironmentVariableA("CORV_WMX_OPEN_ERROR", value, sizeof value));
    Close(first);
    Close(third);
}

}  // namespace
