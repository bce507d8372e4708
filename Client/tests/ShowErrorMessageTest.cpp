// The error box's caption by product code, with the product names read from CorvCli.dll's own
// string table. A watcher thread finds the box by its window class, reads it and closes it.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <string>
#include <thread>

#include "RegistrySandbox.h"
#include "ShowErrorMessage.h"

namespace {

BOOL CALLBACK FindBoxOfThisProcess(HWND hwnd, LPARAM lp) {
    char name[16] = {};
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
    if (!GetClassNameA(hwnd, name, sizeof name) || std::string(name) != "#32770") return TRUE;
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
}

// The message box of this process that is on screen, when there is one.
HWND FindOwnBox() {
    HWND found = nullptr;
    EnumWindows(FindBoxOfThisProcess, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct IconSearch {
    HICON wanted;
    bool found;
};

BOOL CALLBACK FindIconControl(HWND child, LPARAM lp) {
    IconSearch* s = reinterpret_cast<IconSearch*>(lp);
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)) == s->wanted)
        s->found = true;
    return !s->found;
}

// Whether an icon control of the box shows the system's error icon.
bool ShowsErrorIcon(HWND box) {
    IconSearch search = {LoadIconA(nullptr, IDI_HAND), false};
    EnumChildWindows(box, FindIconControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct SeenBox {
    std::string caption, text;
    HWND owner = nullptr;
    bool errorIcon = false;
};

// Waits for the box, records what it shows and presses OK.
void WatchAndClose(SeenBox* seen) {
    for (int i = 0; i < 400; ++i) {
        HWND box = FindOwnBox();
        if (box) {
            char text[256] = {};
            GetWindowTextA(box, text, sizeof text);
            seen->caption = text;
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // a message box's text control
            seen->text = text;
            seen->owner = GetWindow(box, GW_OWNER);
            seen->errorIcon = ShowsErrorIcon(box);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return;
        }
        Sleep(25);
    }
}

class ShowErrorMessageBox : public corvtest::ConfigTest {
protected:
    void SetUp() override {
        // The names come from the product's own resources, as inside CorvCli.dll.
        m_previous = ATL::_AtlBaseModule.SetResourceInstance(GetModuleHandleA("CorvCli.dll"));
        ASSERT_NE(GetModuleHandleA("CorvCli.dll"), nullptr);
    }
    void TearDown() override { ATL::_AtlBaseModule.SetResourceInstance(m_previous); }

    SeenBox Show(const char* pszText, HWND owner = nullptr) {
        SeenBox seen;
        std::thread watcher(WatchAndClose, &seen);
        m_result = ShowErrorMessage(pszText, owner);
        watcher.join();
        return seen;
    }

    HINSTANCE m_previous = nullptr;
    int m_result = 0;
};

TEST_F(ShowErrorMessageBox, CaptionNamesTheProduct) {
    struct Case {
        const char* product;  // "DOVProduct", or null for none
        const char* softwareType;
        const char* caption;
    } cases[] = {
        {"S", nullptr, "Corvanelink SSO Error"},
        {nullptr, "SW", "Corvanelink SSO Error"},  // the stand-alone product by its software type
        {"A", nullptr, "Corvanelink Error"},
        {"H", nullptr, "Corvanelink Error"},
        {nullptr, nullptr, "Corvanelink Error"},
    };
    for (const Case& c : cases) {
        m_savedUser.Remove();
        if (c.product) user.SetString("DOVProduct", c.product);
        if (c.softwareType) user.SetString("CVLSoftwareType", c.softwareType);
        SeenBox seen = Show("Please enter a user name");
        EXPECT_EQ(seen.caption, c.caption) << (c.product ? c.product : "-");
        EXPECT_EQ(seen.text, "Please enter a user name");
        EXPECT_TRUE(seen.errorIcon);
        EXPECT_EQ(m_result, IDOK);
    }
}

TEST_F(ShowErrorMessageBox, BelongsToItsOwner) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SeenBox seen = Show("Could not login, try again.", owner);
    EXPECT_EQ(seen.owner, owner);
    EXPECT_EQ(seen.caption, "Corvanelink Error");
    DestroyWindow(owner);
}

}  // namespace
