// The records that the killed writer of the durability test replaces, generation after generation.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace writerrecords {

inline std::string Key(int record) {
    char key[32];
    _snprintf(key, sizeof key, "site-%02d", record);
    key[sizeof key - 1] = 0;
    return key;
}

// About as long as a site record of four enciphered fields.
inline std::string Value(unsigned long generation, int record) {
    char head[64];
    _snprintf(head, sizeof head, "gen=%010lu rec=%02d ", generation, record);
    head[sizeof head - 1] = 0;
    std::string value = head;
    while (value.size() < 300) value += static_cast<char>('a' + (value.size() * 7 + record + generation) % 26);
    return value;
}

// The generation of a value written by Value, checking the whole text.
inline bool Parse(const std::string& value, int record, unsigned long* generation) {
    if (value.compare(0, 4, "gen=") != 0) return false;
    *generation = strtoul(value.c_str() + 4, nullptr, 10);
    return value == Value(*generation, record);
}

}  // namespace writerrecords
