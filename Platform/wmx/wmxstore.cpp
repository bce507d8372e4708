// Writes and lists files of the older store format through WMX.DLL:
//   wmxstore create FILE KEYLEN [LINES]
//                                 reads "key<TAB>value" lines from the file LINES (else from
//                                 standard input) and writes one record per line: the key padded
//                                 with spaces to KEYLEN, then the value. FILE must not exist.
//   wmxstore dump FILE            prints "key<TAB>value" per record in key order (the key without
//                                 its padding).
// Exit code 0, or 1 for a wrong command line, 2 for a failure (a line on standard error).
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "wmx.h"

namespace {

BSTR ByteBstr(const std::string& bytes) { return SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size())); }

int Fail(const char* what, long code) {
    fprintf(stderr, "wmxstore: %s failed: %ld\n", what, code);
    return 2;
}

int Create(const std::string& file, long keyLength, std::istream& lines) {
    BSTR path = ByteBstr(file);
    long handle = wmx_Create(&path, &keyLength);
    SysFreeString(path);
    if (handle < 1) return Fail("create", handle);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t tab = line.find('\t');
        std::string key = line.substr(0, tab);
        std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (key.size() > static_cast<size_t>(keyLength)) {
            wmx_Close(&handle);
            fprintf(stderr, "wmxstore: line %d: key longer than %ld\n", number, keyLength);
            return 2;
        }
        key.resize(static_cast<size_t>(keyLength), ' ');
        BSTR record = ByteBstr(key + value);
        long result = wmx_Insert(&handle, &record);
        SysFreeString(record);
        if (result != 0) {
            wmx_Close(&handle);
            fprintf(stderr, "wmxstore: line %d: insert failed: %ld\n", number, result);
            return 2;
        }
    }
    long closed = wmx_Close(&handle);
    return closed == 0 ? 0 : Fail("close", closed);
}

// The key length from the file's header (the entries do not report it).
long HeaderKeyLength(const std::string& file) {
    unsigned char header[12] = {};
    FILE* in = fopen(file.c_str(), "rb");
    if (!in) return 0;
    size_t read = fread(header, 1, sizeof header, in);
    fclose(in);
    if (read != sizeof header) return 0;
    return static_cast<long>(header[8] | header[9] << 8 | header[10] << 16 | static_cast<unsigned long>(header[11]) << 24);
}

int Dump(const std::string& file) {
    BSTR path = ByteBstr(file);
    long mode = WMX_MODE_SHARED_READ;
    long handle = wmx_Open(&path, &mode);
    SysFreeString(path);
    if (handle < 1) return Fail("open", handle);
    const size_t keyLength = static_cast<size_t>(HeaderKeyLength(file));
    long keyNumber = 1;
    for (BSTR record = wmx_GetFirst(&handle, &keyNumber); record; record = wmx_GetNext(&handle)) {
        std::string bytes(reinterpret_cast<const char*>(record), SysStringByteLen(record));
        SysFreeString(record);
        std::string key = bytes.substr(0, keyLength);
        key.erase(key.find_last_not_of(' ') + 1);
        std::cout << key << '\t' << bytes.substr(std::min(keyLength, bytes.size())) << '\n';
    }
    wmx_Close(&handle);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "create" && argc == 4) return Create(argv[2], strtol(argv[3], nullptr, 10), std::cin);
    if (verb == "create" && argc == 5) {
        std::ifstream lines(argv[4], std::ios::binary);
        if (!lines) {
            fprintf(stderr, "wmxstore: cannot read %s\n", argv[4]);
            return 2;
        }
        return Create(argv[2], strtol(argv[3], nullptr, 10), lines);
    }
    if (verb == "dump" && argc == 3) return Dump(argv[2]);
    fprintf(stderr, "usage: wmxstore create FILE KEYLEN [LINES] | wmxstore dump FILE\n");
    return 1;
}
