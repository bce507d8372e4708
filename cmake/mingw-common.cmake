# The part of the two MinGW-w64 toolchain files that does not depend on the target: the posix
# thread variant of the compilers (the win32 variant has no std::thread/std::mutex), windres,
# widl and dlltool of the same triplet. Set CORV_MINGW_TRIPLET, CORV_WINE_LIBDIR (Wine's PE
# libraries of that arch, for stdole2.tlb) and CORV_WIDL_ARCH first.
set(CMAKE_C_COMPILER   ${CORV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${CORV_MINGW_TRIPLET}-windres)
set(CORV_WIDL          ${CORV_MINGW_TRIPLET}-widl)
set(CORV_DLLTOOL       ${CORV_MINGW_TRIPLET}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${CORV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Programs run through tools/wine.py, which picks the loader and prefix of this build's arch.
set(CMAKE_CROSSCOMPILING_EMULATOR python3 ${CMAKE_CURRENT_LIST_DIR}/../tools/wine.py run)
