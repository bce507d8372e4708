// What a boundary answers for each exception, and a window and a dialog whose handler throws.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include <atlbase.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"

namespace {

// More than any vector may hold (std::length_error), unknown to the compiler.
volatile size_t g_tooLong = static_cast<size_t>(-1) / 2 + 1;

struct Case {
    const char* name;
    std::function<int()> body;
    int result;  // 1 the body's, 2 out of memory, 3 failed
};

TEST(CatchAtBoundary, AnswersTheBoundarysResultForEachException) {
    const Case cases[] = {
        {"no exception", [] { return 1; }, 1},
        {"std::bad_alloc", []() -> int { throw std::bad_alloc(); }, 2},
        {"std::length_error", []() -> int { return static_cast<int>(std::vector<char>(g_tooLong).size()); }, 2},
        {"CAtlException of E_OUTOFMEMORY", []() -> int { ATL::AtlThrow(E_OUTOFMEMORY); }, 2},
        {"CAtlException of E_FAIL", []() -> int { ATL::AtlThrow(E_FAIL); }, 3},
        {"std::runtime_error", []() -> int { throw std::runtime_error("x"); }, 3},
        {"an int", []() -> int { throw 7; }, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, CatchAtBoundary(c.name, 2, 3, c.body)) << c.name;
        const HRESULT hr = CatchAtComBoundary(c.name, [&]() -> HRESULT { return c.body() == 1 ? S_FALSE : E_FAIL; });
        EXPECT_EQ(c.result == 1 ? S_FALSE : c.result == 2 ? E_OUTOFMEMORY : E_UNEXPECTED, hr) << c.name;
    }
    bool ran = false;
    CatchAtBoundary("void", [&] {
        ran = true;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(ran);
}

// A window whose handler runs out of memory: the message answers 0 and the window lives on.
class CThrowingWindow : public CWindowImpl<CThrowingWindow, CWindow, CFrameWinTraits> {
public:
    WNDPROC GetWindowProc() override { return CatchingWindowProc<CThrowingWindow>; }
    BEGIN_MSG_MAP(CThrowingWindow)
    MESSAGE_HANDLER(WM_APP, OnApp)
    END_MSG_MAP()
    LRESULT OnApp(UINT, WPARAM wParam, LPARAM, BOOL&) {
        if (wParam) throw std::bad_alloc();
        return 42;
    }
};

TEST(CatchAtBoundary, AWindowProcedureEndsAHandlersException) {
    CThrowingWindow window;
    ASSERT_NE(nullptr, window.Create(nullptr, nullptr, TEXT("throwing window"), WS_POPUP));
    EXPECT_EQ(0, ::SendMessage(window.m_hWnd, WM_APP, 1, 0));
    EXPECT_TRUE(::IsWindow(window.m_hWnd));
    EXPECT_EQ(42, ::SendMessage(window.m_hWnd, WM_APP, 0, 0));
    window.DestroyWindow();
}

}  // namespace
