#include "SCFile.h"

#include "SCErrorCode.h"

namespace scengine {

long WriteBytesToFile(const char* path, const void* bytes, size_t count) noexcept {
    StdioFile file(fopen(path, "wb+"));
    if (!file) return SCERR_FILE;
    // The C runtime's close reports success even when flushing its last bytes fails (seen with a
    // full disk), so the flush is checked by itself first.
    const bool written = fwrite(bytes, 1, count, file.get()) == count && fflush(file.get()) == 0;
    const bool closed = fclose(file.release()) == 0;
    return written && closed ? SCERR_SUCCESS : SCERR_FILE;
}

}  // namespace scengine
