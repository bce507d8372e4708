// Files for tests: a host path as the programs under Wine see it, and whole files read and written.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace corvtest {

// A host path ("/work/x") as the prefix's Z: drive sees it ("Z:\work\x").
inline std::string HostPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The record file "<base>.out" that a program of the tests writes beside itself for a test to read.
// Tests in several shards (Wine prefixes, tools/shards.py) run the same programs of one build tree
// at once, so in shard K > 0 (CORV_SHARD, set for every program) the file is "<base>.K.out".
inline std::string ShardRecord(const std::string& base) {
    char shard[16] = {};
    const DWORD n = GetEnvironmentVariableA("CORV_SHARD", shard, sizeof shard);
    const bool own = n > 0 && n < sizeof shard && std::string(shard) != "0";
    return base + (own ? "." + std::string(shard) : std::string()) + ".out";
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace corvtest
