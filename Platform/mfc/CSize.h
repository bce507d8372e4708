// An extent: SIZE with the framework's constructors.
#pragma once

#include <windows.h>

// SIZE with a zeroing default constructor; equality needs both cx and cy to match.
class CSize : public tagSIZE {
public:
    CSize() noexcept { cx = 0; cy = 0; }
    CSize(int initCX, int initCY) noexcept { cx = initCX; cy = initCY; }
    CSize(SIZE size) noexcept { cx = size.cx; cy = size.cy; }
    bool operator==(SIZE size) const noexcept { return cx == size.cx && cy == size.cy; }
    bool operator!=(SIZE size) const noexcept { return !(*this == size); }
};
