# Cross-compiles the shipped 32-bit Windows binaries with MinGW-w64 (posix thread model, for
# std::thread/std::mutex). Tests run them under wine32 where the machine can run 32-bit programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CORV_MINGW_TRIPLET i686-w64-mingw32)
set(CORV_WINE_LIBDIR   /usr/lib/i386-linux-gnu/wine/i386-windows)
set(CORV_WIDL_ARCH     --win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
