// The records that the durability test's writer rewrites: every round gives all of them the
// round's generation number in one transaction.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace writerrecords {

constexpr int kRecords = 300;

inline std::string Key(int i) {
  char key[32];
  snprintf(key, sizeof key, "www.site%03d.example.com", i);
  return key;
}

// About 480 characters, so that the file is some hundreds of kilobytes and a commit takes time.
inline std::string Value(unsigned long generation, int i) {
  char head[64];
  snprintf(head, sizeof head, "gen=%lu;rec=%d;", generation, i);
  std::string value = head;
  while (value.size() < 480) value += char('a' + (value.size() + generation) % 26);
  return value;
}

inline bool Parse(const std::string &value, unsigned long *generation) {
  if (value.compare(0, 4, "gen=") != 0) return false;
  char *end = nullptr;
  *generation = strtoul(value.c_str() + 4, &end, 10);
  return end && *end == ';';
}

}  // namespace writerrecords
