// The login-expiry dialog, answered by tools/uidriver as a person would.
#include <windows.h>

#include <gtest/gtest.h>

#include "CLoginExpireDlg.h"
#include "UiDriver.h"

namespace {

// Each case has the driver find the dialog, read the texts of controls 1 and 2, then end it its
// own way, and checks the code DoModal returns.
TEST(LoginExpireDlg, ButtonsAndEscapeEndIt) {
    struct Case {
        const char* steps;
        INT_PTR result;
    } cases[] = {
        {"click 1 gone", IDOK},
        {"click 2 gone", IDCANCEL},
        {"key escape gone", IDCANCEL},
        {"sysclose gone", IDCANCEL},
    };
    for (const Case& c : cases) {
        corvtest::UiDriver driver(std::string("window #32770 \"Corvanelink Login Expiration\" text 1 text 2 ") +
                                  c.steps);
        HWND published = nullptr;
        CLoginExpireDlg dialog(&published);
        EXPECT_EQ(dialog.DoModal(nullptr), c.result) << c.steps;
        // The dialog writes its window handle through the pointer given to its constructor.
        EXPECT_NE(published, nullptr);
        ASSERT_EQ(driver.Finish(), 0) << c.steps;
        // Entries 1 and 2 of the driver's record answer the two "text" steps, after the window's
        // entry.
        ASSERT_GE(driver.lines().size(), 3u);
        EXPECT_EQ(driver.lines()[1], "text 1 Log &In");
        EXPECT_EQ(driver.lines()[2], "text 2 Log &Out");
    }
}

}  // namespace
