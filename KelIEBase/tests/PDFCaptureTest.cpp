// The move of a browser's PDF capture to the script's file name, with capture files that the test
// writes as the workstation's PDF printer would (ages set by SetFileTime), and the exported
// capture-file name. A detached object knows no IE window: its captures are those of thread 0.
#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlstr.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ComApartment.h"
#include "KelIEBase.h"

namespace {

// The capture folder setting lives in this HKEY_LOCAL_MACHINE key; the value name contains
// backslashes but names one value, not subkeys.
const char kKey[] = "Software\\DOV Services\\Corvanelink";
const char kValue[] = "Software\\ZEP\\PDFDirectory";

// Reads the whole file as bytes; a missing file yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream opens with truncation and closes at the end of the statement, so the
    // bytes are on disk before the next call.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sets only the file's last-write time, to now minus the given minutes; a failed ASSERT here
// returns from this helper, not from the test.
void AgeFile(const std::string& path, int minutes) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-nanosecond units, so one minute is 60 * 10,000,000 = 600,000,000 units
    // and an age of 4 minutes subtracts 2,400,000,000.
    t.QuadPart -= static_cast<ULONGLONG>(minutes) * 60 * 10000000;
    FILETIME aged = {t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &aged));
    CloseHandle(file);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The capture folder setting, put back at the end.
class CaptureFolderSetting {
public:
    CaptureFolderSetting() {
        m_key.Create(HKEY_LOCAL_MACHINE, kKey);
        ULONG size = 0;
        // A null buffer asks only for the size, in characters including the terminating NUL; m_had
        // records whether there is a value to put back.
        m_had = m_key.QueryStringValue(kValue, nullptr, &size) == ERROR_SUCCESS;
        if (m_had) {
            m_old.resize(size);
            m_key.QueryStringValue(kValue, &m_old[0], &size);
            // Drops the terminator counted in size: for a stored value of 4 characters size is 5
            // and m_old keeps 4.
            m_old.resize(size ? size - 1 : 0);
        }
    }
    ~CaptureFolderSetting() {
        // A setting that did not exist before the test is deleted rather than left behind.
        if (m_had) m_key.SetStringValue(kValue, m_old.c_str());
        else m_key.DeleteValue(kValue);
    }
    void Set(const std::string& folder) { m_key.SetStringValue(kValue, folder.c_str()); }
    void Remove() { m_key.DeleteValue(kValue); }

private:
    CRegKey m_key;
    bool m_had = false;
    std::string m_old;
};

class PDFCapture : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // One folder per process id, so test runs in parallel processes do not share captures.
        folder = std::string(temp) + "kelie-pdf-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
        // The trailing space is kept on purpose: the folder must still be found, as the
        // exported-name test shows the space being dropped.
        setting.Set(folder + " ");
        capture = folder + "\\Tid0.pdf";
        target = folder + "\\saved.pdf";
        ASSERT_EQ(emulator.CoCreateInstance(L"KelIEBase.NetIEEmulator"), S_OK);
    }
    void TearDown() override {
        DeleteFileA(capture.c_str());
        DeleteFileA(target.c_str());
        // Removes the folder that AFailedMoveKeepsTargetAndCapture uses as a target; the outer
        // folder is removed only once it is empty.
        RemoveDirectoryA((folder + "\\folder.pdf").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    // The status is preset to 99 so a test can tell whether PDFSaveToFile wrote one at all.
    HRESULT Save(const std::string& name, long* status) {
        *status = 99;
        return emulator->PDFSaveToFile(CComBSTR(name.c_str()), 0, 0, status);
    }

    corvtest::Apartment apartment;
    CaptureFolderSetting setting;
    std::string folder, capture, target;
    CComPtr<INetIEEmulator> emulator;
};

TEST_F(PDFCapture, AFreshCaptureReplacesTheTarget) {
    WriteFile(target, "old target");
    WriteFile(capture, "%PDF-1.4 fresh");
    // A two-minute-old capture counts as fresh and a four-minute-old one as stale (next test), so
    // the age limit lies between them.
    AgeFile(capture, 2);
    long status = 0;
    EXPECT_EQ(Save(target, &status), S_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(target), "%PDF-1.4 fresh");
    EXPECT_FALSE(Exists(capture));
}

TEST_F(PDFCapture, AStaleCaptureIsDeletedAndTheTargetKept) {
    WriteFile(target, "old target");
    WriteFile(capture, "%PDF-1.4 stale");
    AgeFile(capture, 4);
    long status = 0;
    EXPECT_EQ(Save(target, &status), E_INVALIDARG);
    // -2 marks a stale capture: it is deleted and the target keeps its bytes.
    EXPECT_EQ(status, -2);
    EXPECT_FALSE(Exists(capture));
    EXPECT_EQ(ReadFile(target), "old target");
}

TEST_F(PDFCapture, WithoutACaptureNothingIsTouched) {
    WriteFile(target, "old target");
    long status = 0;
    EXPECT_EQ(Save(target, &status), E_INVALIDARG);
    // -1 marks a missing capture, whether the file or the whole folder is absent.
    EXPECT_EQ(status, -1);
    setting.Set(folder + "\\missing");
    EXPECT_EQ(Save(target, &status), E_INVALIDARG) << "a capture folder that does not exist";
    EXPECT_EQ(status, -1);
    EXPECT_EQ(ReadFile(target), "old target");
    EXPECT_EQ(Save("", &status), E_INVALIDARG) << "an empty name";
}

TEST_F(PDFCapture, AFailedMoveKeepsTargetAndCapture) {
    WriteFile(capture, "%PDF-1.4 fresh");
    const std::string folderTarget = folder + "\\folder.pdf";
    // A folder at the target path cannot be replaced by the move, which gives -3 and leaves the
    // capture in place.
    CreateDirectoryA(folderTarget.c_str(), nullptr);
    long status = 0;
    EXPECT_TRUE(FAILED(Save(folderTarget, &status))) << "a folder as the target";
    EXPECT_EQ(status, -3);
    EXPECT_TRUE(Exists(capture));

    WriteFile(target, "old target");
    // Share mode 0 holds the capture open exclusively, so the move fails until the handle is
    // closed.
    HANDLE held = CreateFileA(capture.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << "the printer still writes it";
    EXPECT_TRUE(FAILED(Save(target, &status)));
    EXPECT_EQ(status, -3);
    CloseHandle(held);
    EXPECT_EQ(ReadFile(target), "old target");
    EXPECT_EQ(ReadFile(capture), "%PDF-1.4 fresh");
}

TEST_F(PDFCapture, TheExportedNameFollowsTheSetting) {
    typedef void (*NameFunction)(unsigned long, CStringA*);
    // The module is found by name because CoCreateInstance in SetUp has already loaded it into
    // this process.
    HMODULE module = GetModuleHandleA("KelIEBase.dll");
    ASSERT_NE(module, nullptr);
    // GetProcAddress returns FARPROC; casting through void* converts it to the function type.
    auto name = reinterpret_cast<NameFunction>(reinterpret_cast<void*>(GetProcAddress(module, "GetPDFCaptureFileName")));
    ASSERT_NE(name, nullptr);
    CStringA text;
    setting.Set("C:\\Capture ");
    // With "C:\\Capture " the trailing space is dropped, then "\\Tid", the thread id and ".pdf"
    // are appended.
    name(1234, &text);
    EXPECT_STREQ(text, "C:\\Capture\\Tid1234.pdf");
    setting.Remove();
    name(1234, &text);
    EXPECT_STREQ(text, "\\Tid1234.pdf");
    // A null output pointer has no expectation: the call only has to return.
    name(1234, nullptr);
}

}  // namespace
