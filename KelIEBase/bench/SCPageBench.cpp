// Prints the page buffer's figures on a 1 MB page (not a test), through IDispatch as a script
// calls the objects created by ProgID from the registered library: SetPage; finding a text the
// way a script does (PageBuffer, a search of the returned string, MvAbsolute, SelSet, SelCopy of
// 100 bytes); 100 SelReplace edits. It then runs the same steps in JScript under cscript
// (SCPageBench.js), whose figures follow.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <atlbase.h>

#include "BenchClock.h"
#include "KelIEBase.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

// The page is 1048576 wchar_t characters; the figures call them bytes, and "length" is compared
// with this count.
const int kPageBytes = 1 << 20;
// With 20 rounds, Median picks index 10 of the sorted times.
const int kRounds = 20;
const int kEdits = 100;
const wchar_t kMarker[] = L"POLICY-NUMBER:";

// A page of table rows with the marker and 100 bytes behind it near its end.
std::wstring PageText() {
    std::wstring text;
    text.reserve(kPageBytes);
    // Rows are added until the text passes 1048576 * 9 / 10 = 943718 characters, so the marker
    // lands just past that point, followed by 100 sevens.
    for (int row = 0; text.size() < kPageBytes * 9 / 10; ++row)
        text += L"<tr><td>row " + std::to_wstring(row) + L"</td><td>value</td></tr>\r\n";
    text += kMarker;
    text += std::wstring(100, L'7');
    while (text.size() < kPageBytes) text += L"<p>filler</p>\r\n";
    // The filler loop can overshoot, so resize trims the last filler to exactly kPageBytes.
    text.resize(kPageBytes);
    return text;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An argument that refers to the caller's value without copying it, as a script engine passes one.
VARIANT Arg(long value) {
    // The VARIANT is not initialized first and is never cleared; the caller keeps ownership of
    // what it refers to.
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}
VARIANT Arg(BSTR text) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    // The BSTR is not copied, so it must outlive the call it is passed to.
    V_BSTR(&v) = text;
    return v;
}

// A method called by name through IDispatch, arguments in order; the result in *result.
HRESULT Call(IDispatch* object, const wchar_t* name, std::vector<VARIANT> args, CComVariant* result = nullptr) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::reverse(args.begin(), args.end());
    DISPPARAMS params = {args.empty() ? nullptr : &args[0], nullptr, static_cast<UINT>(args.size()), 0};
    CComVariant ignored;
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result ? result : &ignored,
                          nullptr, nullptr);
}

long LongOf(IDispatch* object, const wchar_t* name, std::vector<VARIANT> args = {}) {
    CComVariant result;
    // -999 stands for any failure, either of the call or of the conversion to a 4-byte integer.
    if (FAILED(Call(object, name, std::move(args), &result)) || FAILED(result.ChangeType(VT_I4))) return -999;
    return V_I4(&result);
}

CComPtr<IDispatch> NewPage() {
    CLSID clsid;
    CComPtr<IDispatch> page;
    // Returns null if the ProgID is not registered or creation fails.
    if (SUCCEEDED(CLSIDFromProgID(L"KelSSO.SCPage", &clsid))) page.CoCreateInstance(clsid);
    return page;
}

CComPtr<IDispatch> Cursor(IDispatch* page) {
    CComVariant result;
    Call(page, L"ObtainCursor", {}, &result);
    // A result that is not an IDispatch gives a null pointer. The CComPtr takes its own reference
    // before the VARIANT releases its one.
    return V_VT(&result) == VT_DISPATCH ? CComPtr<IDispatch>(V_DISPATCH(&result)) : CComPtr<IDispatch>();
}

// Runs the script's half of the benchmark (SCPAGE_BENCH_JS: its Windows path) with this
// program's output.
int RunScriptBench(const char* script) {
    // The script path is quoted, and CreateProcessA gets a writable copy of the command line.
    std::string command = std::string("cscript.exe //nologo \"") + script + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // Together with bInheritHandles = TRUE, this gives cscript this console's handles; stdout is
    // flushed first so the C++ figures come out before the script's.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::fflush(stdout);
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("cscript could not be started (error %lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    // Any exit code other than 0 counts as a failure.
    return code == 0 ? 0 : 1;
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = 0;
    {
        const std::wstring text = PageText();
        // The same 1 MB BSTR is passed to every SetPage call below.
        CComBSTR page1mb(text.c_str());
        std::printf("page: %d bytes\n", kPageBytes);

        std::vector<double> setPage;
        CComPtr<IDispatch> page;
        for (int round = 0; round < kRounds; ++round) {
            // A new object each round, so every SetPage loads into a fresh page; page keeps the
            // last one for the steps that follow.
            page = NewPage();
            if (!page) {
                std::printf("KelSSO.SCPage cannot be created\n");
                return 1;
            }
            const double start = corvbench::NowMs();
            // The HRESULT is ignored; the load is checked only through "length" afterwards.
            Call(page, L"SetPage", {Arg(page1mb)});
            setPage.push_back(corvbench::NowMs() - start);
        }
        if (LongOf(page, L"length") != kPageBytes) rc = 1;
        std::printf("C++ through IDispatch: SetPage of 1 MB, median of %d: %.2f ms (goal 30 ms)\n", kRounds,
                    Median(setPage));

        // For scale: the same call through the vtable, where no argument is copied on the way.
        std::vector<double> direct;
        for (int round = 0; round < kRounds; ++round) {
            ATL::CComQIPtr<ISCPage> fresh(NewPage());
            long code = 0;
            const double start = corvbench::NowMs();
            fresh->SetPage(page1mb, &code);
            direct.push_back(corvbench::NowMs() - start);
        }
        std::printf("C++ through the vtable: SetPage of 1 MB, median of %d: %.2f ms\n", kRounds, Median(direct));
        std::vector<double> directBuffer;
        // The same object as page, queried for its vtable interface.
        ATL::CComQIPtr<ISCPage> vtablePage(page);
        for (int round = 0; round < kRounds; ++round) {
            const double start = corvbench::NowMs();
            // Declared inside the loop so each returned copy is freed before the next call.
            CComBSTR text;
            vtablePage->PageBuffer(&text);
            directBuffer.push_back(corvbench::NowMs() - start);
        }
        std::printf("C++ through the vtable: PageBuffer of 1 MB, median of %d: %.2f ms\n", kRounds,
                    Median(directBuffer));

        // Two cursors on one page. end's handle, passed to SelSet on start, makes the selection
        // run from start to end; the same VT_I4 argument is reused for every SelSet.
        CComPtr<IDispatch> start = Cursor(page), end = Cursor(page);
        const VARIANT endHandle = Arg(LongOf(end, L"GetCursorHandle"));
        std::vector<double> buffer, search, select, whole;
        std::wstring copied;
        for (int round = 0; round < kRounds; ++round) {
            const double t0 = corvbench::NowMs();
            CComVariant text;
            Call(page, L"PageBuffer", {}, &text);
            const double t1 = corvbench::NowMs();
            // A view over the returned BSTR, so the search copies nothing.
            const std::wstring_view source(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
            // The marker is 14 characters long, so at is the marker's position + 14, the first
            // '7'.
            const long at = static_cast<long>(source.find(kMarker)) + static_cast<long>(wcslen(kMarker));
            const double t2 = corvbench::NowMs();
            LongOf(start, L"MvAbsolute", {Arg(at)});
            // end is 100 characters after start, so the selection covers exactly the 100 sevens.
            LongOf(end, L"MvAbsolute", {Arg(at + 100)});
            LongOf(start, L"SelSet", {endHandle});
            CComVariant selection;
            Call(start, L"SelCopy", {}, &selection);
            const double t3 = corvbench::NowMs();
            // The copy into a std::wstring happens after t3, so it is not part of the timing.
            copied.assign(V_BSTR(&selection), SysStringLen(V_BSTR(&selection)));
            buffer.push_back(t1 - t0);
            search.push_back(t2 - t1);
            select.push_back(t3 - t2);
            whole.push_back(t3 - t0);
        }
        if (copied != std::wstring(100, L'7')) rc = 1;
        std::printf("C++ through IDispatch: find 100 bytes, median of %d: %.2f ms (goal 15 ms): PageBuffer %.2f, "
                    "search %.2f, MvAbsolute + SelSet + SelCopy %.2f\n",
                    kRounds, Median(whole), Median(buffer), Median(search), Median(select));

        // One timer covers all 100 edits, including their moves and SelSet calls.
        const double t0 = corvbench::NowMs();
        CComBSTR replacement(L"0123456789");
        for (int edit = 0; edit < kEdits; ++edit) {
            // Each edit selects 20 characters at edit * 10000 and replaces them with 10, so the
            // page gets 10 characters shorter each time. The offsets apply to the already
            // shortened text; the last selection ends at 990020.
            LongOf(start, L"MvAbsolute", {Arg(edit * 10000L)});
            LongOf(end, L"MvAbsolute", {Arg(edit * 10000L + 20)});
            LongOf(start, L"SelSet", {endHandle});
            if (LongOf(start, L"SelReplace", {Arg(replacement)}) != 0) rc = 1;
        }
        std::printf("C++ through IDispatch: %d SelReplace edits (each with its moves and SelSet): %.2f ms (goal 100 ms)\n",
                    kEdits, corvbench::NowMs() - t0);
        // After the edits the length must be 1048576 - 100 * 10 = 1047576.
        if (LongOf(page, L"length") != kPageBytes - kEdits * 10) rc = 1;
    }
    // COM is torn down first; the script half runs in its own cscript process.
    CoUninitialize();
    // SCPAGE_BENCH_JS is a macro holding the script's path; its figures print after these.
    if (RunScriptBench(SCPAGE_BENCH_JS) != 0) rc = 1;
    if (rc) std::printf("a step gave a wrong answer\n");
    return rc;
}
