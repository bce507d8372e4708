# Cross-compiles the same sources for x86_64. These binaries are not shipped: they let the whole
# test suite run under wine64 on machines whose kernel cannot execute 32-bit programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CORV_WINE_LIBDIR   /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(CORV_WIDL_ARCH     --win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
