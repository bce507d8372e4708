// A rectangle: RECT with the framework's constructors and helpers.
#pragma once

#include <windows.h>
#include "CPoint.h"
#include "CSize.h"

// Derives from RECT, so a CRect passes anywhere a RECT pointer is expected through the two
// conversion operators below.
class CRect : public tagRECT {
public:
    CRect() noexcept { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& rc) noexcept { ::CopyRect(this, &rc); }
    CRect(LPCRECT lprc) noexcept { ::CopyRect(this, lprc); }
    // Example: pt (10, 20) and size (30, 40) give left 10, top 20, right 40, bottom 60.
    CRect(POINT pt, SIZE size) noexcept {
        left = pt.x; top = pt.y; right = pt.x + size.cx; bottom = pt.y + size.cy;
    }

    // Width and Height subtract without normalizing, so a rectangle whose right is left of its
    // left gives a negative width.
    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    CSize Size() const noexcept { return CSize(Width(), Height()); }
    CPoint TopLeft() const noexcept { return CPoint(left, top); }
    CPoint BottomRight() const noexcept { return CPoint(right, bottom); }
    BOOL IsRectEmpty() const noexcept { return ::IsRectEmpty(this); }
    BOOL PtInRect(POINT pt) const noexcept { return ::PtInRect(this, pt); }
    void SetRect(int l, int t, int r, int b) noexcept { ::SetRect(this, l, t, r, b); }
    void SetRectEmpty() noexcept { ::SetRectEmpty(this); }
    void OffsetRect(int x, int y) noexcept { ::OffsetRect(this, x, y); }
    // Moves every side inward: (0, 0, 100, 50) deflated by 5, 5 becomes (5, 5, 95, 45).
    void DeflateRect(int x, int y) noexcept { ::InflateRect(this, -x, -y); }
    void InflateRect(int x, int y) noexcept { ::InflateRect(this, x, y); }

    // True only when all four coordinates match.
    bool operator==(const RECT& rc) const noexcept { return ::EqualRect(this, &rc) != FALSE; }
    bool operator!=(const RECT& rc) const noexcept { return !(*this == rc); }
    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }
};
