// The window lookups on windows shaped like Internet Explorer's, made by IEWindowTree.exe in
// other processes: which frame window belongs to a process through its tabs, and the title
// search of the automation object.
#include <gtest/gtest.h>

#include <string>

#include "ComApartment.h"
#include "IELookups.h"
#include "NetIEEmulator.h"
#include "TestProcess.h"

namespace {

using corvtest::Child;
using corvtest::NamedEvent;
using corvtest::UniqueName;

// A frame window of a process of its own, optionally with a tab of that process.
struct Frame {
    // Starts IEWindowTree.exe in frame mode, appending " tab" when the frame should hold a tab of
    // its own process, then waits until the child signals the named event. Only after that signal
    // are the "IEFrame" and its "Frame Tab" child looked up.
    Frame(const std::string& title, bool withOwnTab)
        : child("IEWindowTree.exe", "frame \"" + title + "\" " + ready.name() + (withOwnTab ? " tab" : "")) {
        EXPECT_TRUE(child.WaitFor(ready));
        // FindWindowA compares the whole title exactly, so each test gives its frame a unique
        // title; hwnd stays null if no such window exists.
        hwnd = FindWindowA("IEFrame", title.c_str());
        frameTab = FindWindowExA(hwnd, nullptr, "Frame Tab", nullptr);
        EXPECT_NE(frameTab, nullptr);
    }
    DWORD pid() const { return GetProcessId(child.handle()); }

    // ready is declared before child, so it is constructed first and its name can be passed in the
    // child's command line; swapping these fields would pass a name from an unbuilt event.
    NamedEvent ready;
    Child child;
    HWND hwnd = nullptr;
    HWND frameTab = nullptr;
};

// A frame window whose document window never answers.
struct HungFrame {
    // Same handshake as Frame, but in hung mode, and no "Frame Tab" is looked up, since these
    // tests only need the frame handle.
    explicit HungFrame(const std::string& title) : child("IEWindowTree.exe", "hung \"" + title + "\" " + ready.name()) {
        EXPECT_TRUE(child.WaitFor(ready));
        hwnd = FindWindowA("IEFrame", title.c_str());
    }
    NamedEvent ready;
    Child child;
    HWND hwnd = nullptr;
};

// A tab of another process in a frame's "Frame Tab", made after delayMs.
struct Tab {
    // The frame's "Frame Tab" handle is passed to the child as a decimal number, so the child can
    // place its tab there after delayMs. With waitForIt false, the constructor returns before the
    // tab exists.
    Tab(const Frame& frame, int delayMs, bool waitForIt = true)
        : child("IEWindowTree.exe", "tab " + std::to_string(reinterpret_cast<LONG_PTR>(frame.frameTab)) + " " +
                                        std::to_string(delayMs) + " " + ready.name()) {
        if (waitForIt) {
            EXPECT_TRUE(child.WaitFor(ready));
        }
    }
    DWORD pid() const { return GetProcessId(child.handle()); }

    NamedEvent ready;
    Child child;
};

class WindowLookup : public ::testing::Test {
protected:
    // Runs before each test, after the fixture and its apartment have been constructed.
    void SetUp() override { _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr); }
    corvtest::Apartment apartment;
};

// The frame matches its own process and pid 0 with the flag false, but the tab's process matches
// only with the flag true. The "Frame Tab" class does not match the frame handle even then.
TEST_F(WindowLookup, AFrameOfAnotherProcessMatchesByItsFirstTab) {
    Frame frame(UniqueName("Kelie frame"), false);
    Tab tab(frame, 0);
    EXPECT_TRUE(MatchIEWindow(frame.pid(), "IEFrame", frame.hwnd, false));
    EXPECT_TRUE(MatchIEWindow(0, "IEFrame", frame.hwnd, false));
    EXPECT_TRUE(MatchIEWindow(tab.pid(), "IEFrame", frame.hwnd, true));
    EXPECT_FALSE(MatchIEWindow(tab.pid(), "IEFrame", frame.hwnd, false));
    EXPECT_FALSE(MatchIEWindow(tab.pid(), "Frame Tab", frame.hwnd, true));
    EXPECT_EQ(FindProcessBrowserFrame(tab.child.handle(), tab.pid(), true), frame.hwnd);
}

// The frame already holds its own process's tab, so a later tab from another process is not the
// first and does not make its process match.
TEST_F(WindowLookup, OnlyTheFirstTabDecides) {
    Frame frame(UniqueName("Kelie frame"), true);
    Tab later(frame, 0);
    EXPECT_FALSE(MatchIEWindow(later.pid(), "IEFrame", frame.hwnd, true));
}

// The tab appears about 1000 ms after the call starts, so a match here means MatchIEWindow waits
// for the frame to get a tab instead of answering at once.
TEST_F(WindowLookup, AFrameWithoutTabsIsWatchedUntilATabAppears) {
    Frame frame(UniqueName("Kelie frame"), false);
    Tab tab(frame, 1000, false);
    EXPECT_TRUE(MatchIEWindow(tab.pid(), "IEFrame", frame.hwnd, true));
}

// Only VARIANT_TRUE sets a flag; 1, as a C++ caller may pass it, clears it.
TEST_F(WindowLookup, FlagsTakeOnlyVariantTrue) {
    ATL::CComObject<CNetIEEmulator>* object = nullptr;
    ASSERT_EQ(ATL::CComObject<CNetIEEmulator>::CreateInstance(&object), S_OK);
    ATL::CComPtr<INetIEEmulator> emulator(object);
    // Member-function pointers let one loop check all three put/get pairs alike.
    typedef HRESULT (STDMETHODCALLTYPE INetIEEmulator::*Put)(VARIANT_BOOL);
    typedef HRESULT (STDMETHODCALLTYPE INetIEEmulator::*Get)(VARIANT_BOOL*);
    struct Flag {
        Put put;
        Get get;
        // Default read back before any put: SearchIETabs starts true, the other two false.
        VARIANT_BOOL initial;
    } flags[] = {{&INetIEEmulator::put_SearchIETabs, &INetIEEmulator::get_SearchIETabs, VARIANT_TRUE},
                 {&INetIEEmulator::put_SearchAllProcesses, &INetIEEmulator::get_SearchAllProcesses, VARIANT_FALSE},
                 {&INetIEEmulator::put_FindByStart, &INetIEEmulator::get_FindByStart, VARIANT_FALSE}};
    for (const Flag& flag : flags) {
        VARIANT_BOOL value = 0;
        EXPECT_EQ((emulator->*flag.get)(&value), S_OK);
        EXPECT_EQ(value, flag.initial);
        // VARIANT_TRUE is -1, so VARIANT_BOOL(1) is a distinct nonzero value that must read back
        // as VARIANT_FALSE.
        for (VARIANT_BOOL set : {VARIANT_TRUE, VARIANT_BOOL(1), VARIANT_FALSE}) {
            EXPECT_EQ((emulator->*flag.put)(set), S_OK);
            EXPECT_EQ((emulator->*flag.get)(&value), S_OK);
            EXPECT_EQ(value, set == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE) << set;
        }
    }
}

// The frame title is "<unique> Login - Carrier". Without FindByStart, a pattern matches anywhere
// in the title regardless of case. With it, the pattern must match from the title's start.
// "<unique> carrier" skips "Login - " and matches neither way.
TEST_F(WindowLookup, TitleSearch) {
    const std::string unique = UniqueName("zq");
    Frame frame(unique + " Login - Carrier", false);
    ATL::CComObject<CNetIEEmulator>* object = nullptr;
    ASSERT_EQ(ATL::CComObject<CNetIEEmulator>::CreateInstance(&object), S_OK);
    ATL::CComPtr<INetIEEmulator> emulator(object);
    // Before any browser was attached, the search covers every process.
    struct Case {
        bool findByStart;
        std::string pattern;
        bool found;
    } cases[] = {
        {false, unique + " LOGIN", true},
        {false, "login - carrier", true},
        {true, unique + " login", true},
        {true, "login - carrier", false},
        {false, unique + " carrier", false},
    };
    for (const Case& c : cases) {
        object->put_FindByStart(c.findByStart ? VARIANT_TRUE : VARIANT_FALSE);
        HWND found = object->FindWindowByTitle(c.pattern.c_str());
        EXPECT_EQ(found == frame.hwnd, c.found) << c.pattern;
    }
}

TEST_F(WindowLookup, WindowsWithoutADocument) {
    Frame frame(UniqueName("Kelie frame"), false);
    ATL::CComObject<CNetIEEmulator>* object = nullptr;
    ASSERT_EQ(ATL::CComObject<CNetIEEmulator>::CreateInstance(&object), S_OK);
    ATL::CComPtr<INetIEEmulator> emulator(object);
    auto windowOf = [&emulator](HWND hwnd) {
        ATL::CComPtr<IUnknown> window;
        // The handle is narrowed to long to fit the automation interface's parameter.
        HRESULT hr = emulator->GetWindowByHandle(static_cast<long>(reinterpret_cast<LONG_PTR>(hwnd)), &window);
        EXPECT_EQ(window, nullptr);
        return hr;
    };
    // A frame without a document window yields E_FAIL, while a hung document only has to fail
    // somehow.
    EXPECT_EQ(windowOf(frame.hwnd), E_FAIL);
    HungFrame hung(UniqueName("Kelie hung frame"));
    EXPECT_TRUE(FAILED(windowOf(hung.hwnd)));

    // AttachBrowser with those windows fails the same way and leaves the object detached.
    auto attach = [&emulator](HWND hwnd) {
        return emulator->AttachBrowser(ATL::CComVariant(static_cast<long>(reinterpret_cast<LONG_PTR>(hwnd))));
    };
    EXPECT_EQ(attach(frame.hwnd), E_FAIL);
    EXPECT_TRUE(FAILED(attach(hung.hwnd)));
    // Once the process is killed its handle no longer names a window, and both calls report
    // E_INVALIDARG instead of E_FAIL.
    frame.child.Kill();
    EXPECT_EQ(windowOf(frame.hwnd), E_INVALIDARG);
    EXPECT_EQ(attach(frame.hwnd), E_INVALIDARG);
    long idle = 0;
    EXPECT_EQ(emulator->BrowserIdle(&idle), S_OK);
    EXPECT_EQ(idle, 1) << "still detached";
}

}  // namespace
