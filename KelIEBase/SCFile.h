// Files of the page object, opened through the C runtime with 8-bit names in the thread's ANSI
// code page.
#pragma once

#include <stdio.h>

#include <memory>

namespace scengine {

struct StdioFileCloser {
    void operator()(FILE* file) const noexcept { fclose(file); }
};
// An open file, closed when its owner goes (a close whose result matters is done by hand).
using StdioFile = std::unique_ptr<FILE, StdioFileCloser>;

// Creates or empties the file (mode "wb+") and writes the bytes: 0, or -1 when it cannot be
// opened, a write falls short or the close fails.
long WriteBytesToFile(const char* path, const void* bytes, size_t count) noexcept;

}  // namespace scengine
