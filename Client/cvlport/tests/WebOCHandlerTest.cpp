// The browser object in this process, without its view (as after the view is gone): every method
// that needs the view fails with E_FAIL and every out value is emptied first, null out pointers
// give E_POINTER, and the few methods that need no view still answer.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ComApartment.h"
#include "WebOCHandler.h"

namespace {

// Each test gets a new handler created through CComObject. The apartment member is declared first,
// so it is up before the handler exists and outlives TearDown's Release.
class WebOCHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // CreateInstance hands back an object with a reference count of 0. This AddRef holds it,
        // and TearDown's Release frees it.
        ASSERT_EQ(S_OK, ATL::CComObject<CWebOCHandler>::CreateInstance(&handler));
        handler->AddRef();
    }
    void TearDown() override {
        if (handler) handler->Release();
    }
    corvtest::Apartment apartment;
    ATL::CComObject<CWebOCHandler>* handler = nullptr;
};

// A value no method would write: whatever comes back must have been written by the method.
template <class T>
T Sentinel() {
    // Every byte is set to 0x5A, so the value is neither null, 0 nor VARIANT_FALSE. An out value
    // the method never touched therefore reads as not emptied.
    T value;
    memset(&value, 0x5A, sizeof value);
    return value;
}

TEST_F(WebOCHandlerTest, WithoutViewEveryOutValueIsEmptiedAndTheCallFails) {
    IWebBrowser2* b = handler;
    // Each wrapper turns a getter into a case. It fills the out value with the sentinel, calls the
    // getter and reports whether the value became its empty form: null for BSTR and IDispatch*,
    // VARIANT_FALSE, or 0.
    auto bstr = [](std::function<HRESULT(BSTR*)> f) {
        return [f](bool& empty) {
            BSTR v = Sentinel<BSTR>();
            const HRESULT hr = f(&v);
            empty = v == nullptr;
            return hr;
        };
    };
    auto boolean = [](std::function<HRESULT(VARIANT_BOOL*)> f) {
        return [f](bool& empty) {
            VARIANT_BOOL v = Sentinel<VARIANT_BOOL>();
            const HRESULT hr = f(&v);
            empty = v == VARIANT_FALSE;
            return hr;
        };
    };
    auto number = [](std::function<HRESULT(LONG*)> f) {
        return [f](bool& empty) {
            LONG v = Sentinel<LONG>();
            const HRESULT hr = f(&v);
            empty = v == 0;
            return hr;
        };
    };
    auto dispatch = [](std::function<HRESULT(IDispatch**)> f) {
        return [f](bool& empty) {
            IDispatch* v = Sentinel<IDispatch*>();
            const HRESULT hr = f(&v);
            empty = v == nullptr;
            return hr;
        };
    };
    // Each case reports through its argument whether the out value was emptied.
    const std::vector<std::pair<const char*, std::function<HRESULT(bool&)>>> cases = {
        {"get_StatusText", bstr([b](BSTR* p) { return b->get_StatusText(p); })},
        {"get_LocationURL", bstr([b](BSTR* p) { return b->get_LocationURL(p); })},
        {"get_LocationName", bstr([b](BSTR* p) { return b->get_LocationName(p); })},
        {"get_Type", bstr([b](BSTR* p) { return b->get_Type(p); })},
        {"get_FullName", bstr([b](BSTR* p) { return b->get_FullName(p); })},
        {"get_Busy", boolean([b](VARIANT_BOOL* p) { return b->get_Busy(p); })},
        {"get_Visible", boolean([b](VARIANT_BOOL* p) { return b->get_Visible(p); })},
        {"get_Resizable", boolean([b](VARIANT_BOOL* p) { return b->get_Resizable(p); })},
        {"get_Left", number([b](LONG* p) { return b->get_Left(p); })},
        {"get_Height", number([b](LONG* p) { return b->get_Height(p); })},
        {"get_Document", dispatch([b](IDispatch** p) { return b->get_Document(p); })},
        {"get_Application", dispatch([b](IDispatch** p) { return b->get_Application(p); })},
        {"get_HWND",
         [b](bool& empty) {
             // get_HWND writes a signed handle-sized integer, so it takes its own case, with 0 as
             // empty.
             SHANDLE_PTR v = Sentinel<SHANDLE_PTR>();
             const HRESULT hr = b->get_HWND(&v);
             empty = v == 0;
             return hr;
         }},
        {"GetProperty",
         [b](bool& empty) {
             // The VARIANT starts as VT_I4 holding 7, so only a method that clears it leaves
             // VT_EMPTY.
             VARIANT v;
             v.vt = VT_I4;
             v.lVal = 7;
             const HRESULT hr = b->GetProperty(ATL::CComBSTR(L"webstub.log"), &v);
             empty = v.vt == VT_EMPTY;
             return hr;
         }},
        {"QueryStatusWB",
         [b](bool& empty) {
             // With the sentinel, every bit pattern 0x5A5A5A5A must be reset to no flags at all.
             OLECMDF v = Sentinel<OLECMDF>();
             const HRESULT hr = b->QueryStatusWB(OLECMDID_PRINT, &v);
             empty = v == 0;
             return hr;
         }},
    };
    // Every case must both return E_FAIL and leave its out value empty; either failure names the
    // method.
    for (const auto& c : cases) {
        bool empty = false;
        EXPECT_EQ(E_FAIL, c.second(empty)) << c.first;
        EXPECT_TRUE(empty) << c.first;
    }
    // Methods with no out value only have to fail. Omitted arguments go as VT_EMPTY, the same way
    // NavigateTo passes them.
    ATL::CComVariant none;
    EXPECT_EQ(E_FAIL, b->Navigate(ATL::CComBSTR(L"about:blank"), &none, &none, &none, &none));
    EXPECT_EQ(E_FAIL, b->Navigate2(&none, &none, &none, &none, &none));
    EXPECT_EQ(E_FAIL, b->Refresh2(&none));
    EXPECT_EQ(E_FAIL, b->GoBack());
    EXPECT_EQ(E_FAIL, b->Quit());
    EXPECT_EQ(E_FAIL, b->put_StatusText(ATL::CComBSTR(L"x")));
    // Only the HRESULT is checked; cx and cy start at 1 so that the call gets valid pointers.
    int cx = 1, cy = 1;
    EXPECT_EQ(E_FAIL, b->ClientToWindow(&cx, &cy));
}

// Null out pointers give E_POINTER. This includes get_Name and get_Path, which succeed without a
// view when the pointer is valid.
TEST_F(WebOCHandlerTest, NullOutPointersAndTheMethodsThatNeedNoView) {
    IWebBrowser2* b = handler;
    EXPECT_EQ(E_POINTER, b->get_StatusText(nullptr));
    EXPECT_EQ(E_POINTER, b->get_LocationURL(nullptr));
    EXPECT_EQ(E_POINTER, b->get_HWND(nullptr));
    EXPECT_EQ(E_POINTER, b->GetProperty(ATL::CComBSTR(L"x"), nullptr));
    EXPECT_EQ(E_POINTER, b->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, b->get_Path(nullptr));

    ATL::CComBSTR name, path;
    ASSERT_EQ(S_OK, b->get_Name(&name));
    EXPECT_STREQ(L"Corvanelink Velora", name);
    ASSERT_EQ(S_OK, b->get_Path(&path));
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    // get_Path must give the running module's folder without a trailing backslash.
    folder = folder.substr(0, folder.rfind(L'\\'));
    EXPECT_EQ(folder, std::wstring(path));
    ATL::CComVariant none;
    // ShowBrowserBar needs the view, although it writes nothing out.
    EXPECT_EQ(E_FAIL, b->ShowBrowserBar(&none, &none, &none));

    ATL::CComQIPtr<ISupportErrorInfo> errors(b);
    ASSERT_TRUE(errors);
    // Rich error information is offered for IWebOCHandler only; IWebBrowser2 answers S_FALSE.
    EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IWebOCHandler));
    EXPECT_EQ(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IWebBrowser2));
    // IWebBrowser2, its base interfaces and IDispatch must all come back as the very pointer b, so
    // one interface pointer serves all four.
    for (const IID* iid : {&IID_IWebBrowser2, &IID_IWebBrowserApp, &IID_IWebBrowser, &IID_IDispatch}) {
        ATL::CComPtr<IUnknown> face;
        EXPECT_EQ(S_OK, b->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
        EXPECT_EQ(static_cast<IUnknown*>(b), face.p);
    }
}

}  // namespace
