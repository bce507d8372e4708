// Helpers of the request-queue and export-directory tests: a scratch export directory that the
// configuration names, the service stand-in as the configured server, the browser stand-in
// (FetchRecorder.exe, which loads the page from the stand-in and records it) as Internet
// Explorer, export files in several encodings, and the objects made in this process.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlcom.h>
#include <atlstr.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CRequest.h"
#include "ComApartment.h"
#include "FileNames.h"
#include "RegistryKeys.h"
#include "RegistrySandbox.h"
#include "RzUtils.h"
#include "ServiceStubClient.h"
#include "TestFolder.h"
#include "TestFiles.h"

namespace servicestest {

const char kIEAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

// A host path ("/work/x") as the prefix's Z: drive sees it.
inline std::string HostPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The folder of the browser stand-ins (CORV_RECORDER_DIR, the build folder of Client/tests).
inline std::string RecorderFolder() { return HostPath(CORV_RECORDER_DIR); }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The names in a folder that match the pattern.
inline std::vector<std::string> Names(const std::string& folder, const char* pattern = "*") {
    return corvtest::FileNames(folder + "\\" + pattern);
}

// The bytes read in a code page.
inline std::wstring Widen(UINT codePage, const std::string& bytes) {
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (n) MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &w[0], n);
    return w;
}

inline std::wstring Wide(const std::string& utf8) { return Widen(CP_UTF8, utf8); }

// The text in a code page.
inline std::string Narrow(UINT codePage, const std::wstring& text) {
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    if (n) WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &s[0], n, nullptr, nullptr);
    return s;
}

inline std::string Utf8(const std::wstring& text) { return Narrow(CP_UTF8, text); }

// The text in the thread's ANSI code page, as the XML helpers return node texts.
inline std::string Ansi(const std::wstring& text) { return Narrow(CP_ACP, text); }

// The ways an export's text is written.
enum class Encoding { Ansi1252, Utf8Bom, Utf8, Utf16Bom };

inline const char* NameOf(Encoding e) {
    switch (e) {
        case Encoding::Ansi1252: return "ansi";
        case Encoding::Utf8Bom: return "utf8bom";
        case Encoding::Utf8: return "utf8";
        case Encoding::Utf16Bom: return "utf16bom";
    }
    return "?";
}

inline std::string Encode(const std::wstring& text, Encoding e) {
    switch (e) {
        case Encoding::Ansi1252: return Narrow(1252, text);
        case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + Utf8(text);
        case Encoding::Utf8: return Utf8(text);
        case Encoding::Utf16Bom:
            return std::string("\xFF\xFE", 2) +
                   std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    }
    return std::string();
}

// The text as the thread's ANSI code page reads the bytes.
inline std::wstring AnsiReading(const std::string& bytes) { return Widen(CP_ACP, bytes); }

// A DPAPI blob of the bytes (current user, no entropy), in Base64.
inline std::string ProtectedBase64(const std::string& clear) {
    DATA_BLOB in = {static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
    DATA_BLOB out = {};
    EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    DWORD n = 0;
    CryptBinaryToStringA(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &n);
    std::string text(n, '\0');
    CryptBinaryToStringA(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, &text[0], &n);
    text.resize(n);
    LocalFree(out.pbData);
    return text;
}

// A folder name for the running test (parameterised names hold "/").
inline std::string ScratchName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

using corvtest::Apartment;

// A pipe whose write end a child process could inherit: the test starts the child, then closes
// its own write end; the read end breaks at once unless the child holds the write end.
class InheritablePipe {
public:
    InheritablePipe() {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        EXPECT_TRUE(CreatePipe(&m_read, &m_write, &inherit, 0));
    }
    ~InheritablePipe() {
        if (m_read) CloseHandle(m_read);
        if (m_write) CloseHandle(m_write);
    }
    InheritablePipe(const InheritablePipe&) = delete;
    InheritablePipe& operator=(const InheritablePipe&) = delete;

    // Closes this process's write end; true when the pipe then breaks within 3 seconds.
    bool BreaksWhenClosed() {
        CloseHandle(m_write);
        m_write = nullptr;
        DWORD available = 0;
        for (int i = 0; i < 100; ++i) {
            if (!PeekNamedPipe(m_read, nullptr, 0, nullptr, &available, nullptr) && GetLastError() == ERROR_BROKEN_PIPE)
                return true;
            Sleep(30);
        }
        return false;
    }

private:
    HANDLE m_read = nullptr, m_write = nullptr;
};

// One object of class T made in this process.
template <class T, class I>
CComPtr<I> Make() {
    CComObject<T>* object = nullptr;
    EXPECT_EQ(S_OK, CComObject<T>::CreateInstance(&object));
    CComPtr<I> result;
    if (object) {
        EXPECT_EQ(S_OK, object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&result)));
    }
    return result;
}

// A scratch export directory named by "ExportDir", the stand-in as "Server", the product 'A',
// and the fetching browser stand-in as Internet Explorer (no "microsoft-edge" handler). The
// process's cached export directory is refreshed on the way in and out.
class ExportDirTest : public corvtest::ConfigTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        stub.Reset();
        user.SetString("ExportDir", exportDir + "\\");
        user.SetString("Server", stub.HttpsUrl());
        user.SetString("DOVProduct", "A");
        RzUtilsRefreshExportDir();
        m_ie.SetString("", nullptr, RecorderFolder() + "\\FetchRecorder.exe");
        m_edge.Remove();
        DeleteFileA(BrowserRecord().c_str());
    }
    void TearDown() override { RzUtilsRefreshExportDir(); }

    static std::string BrowserRecord() { return corvtest::ShardRecord(RecorderFolder() + "\\FetchRecorder"); }

    // The URL the browser stand-in was started with and the status of its page load; empty when
    // it did not run. The record is taken (deleted).
    std::pair<std::string, std::string> TakeBrowserRecord(DWORD timeoutMs = 20000) {
        const std::string path = BrowserRecord();
        for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
            if (Exists(path)) {
                std::vector<std::string> lines;
                std::istringstream in(ReadFile(path));
                for (std::string line; std::getline(in, line);) lines.push_back(line);
                // A record being replaced by the next one may not read yet.
                if (lines.size() >= 3 && lines.back().compare(0, 8, "status: ") == 0) {
                    DeleteFileA(path.c_str());
                    return {lines[lines.size() - 2], lines.back()};
                }
            }
            Sleep(20);
        }
        return {};
    }

    std::string Path(const std::string& name) const { return exportDir + "\\" + name; }

    Apartment m_apartment;
    corvtest::ServiceStubClient stub;
    corvtest::ScratchFolder m_folder{ScratchName()};
    const std::string exportDir = m_folder.path();
    corvtest::SavedKeyTree m_ie{HKEY_LOCAL_MACHINE, kIEAppPath};
    corvtest::SavedKeyTree m_edge{HKEY_CLASSES_ROOT, "microsoft-edge"};
};

}  // namespace servicestest
