// The report's pieces in the test's own process: how lines are appended, the version step on
// fixture files (a FileVersion, none, an empty one, too short a translation table, a language
// without a text), the temporary folder beyond MAX_PATH, the brand string's 48 bytes, and memory
// figures above what a 32-bit count holds.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CInfoDlg.h"
#include "FileVersionText.h"
#include "ProcessorText.h"
#include "SystemInfoText.h"
#include "TestProcess.h"

namespace {

TEST(InfoReportLines, AppendLineSeparatesWithCrLfAndStopsAtTheFirstZero) {
    CInfoDlg dialog(nullptr);
    dialog.AppendLine("first");
    EXPECT_EQ("first", std::string(dialog.Report()));
    dialog.AppendLine("");
    dialog.AppendLine(nullptr);
    const char withZero[] = "before\0after";
    dialog.AppendLine(withZero);
    EXPECT_EQ("first\r\n\r\n\r\nbefore", std::string(dialog.Report()));

    CInfoDlg empty(nullptr);
    empty.AppendLine(nullptr);
    EXPECT_EQ("", std::string(empty.Report()));
}

// A copy of the good fixture whose translation table holds only two bytes: the length of its
// "Translation" value cut from 4 to 2 in the resource, written back with UpdateResource.
std::string ShortTranslationTableCopy() {
    const std::string good = corvtest::ProgramBeside("version_good.dll");
    const std::string copy = corvtest::ProgramBeside("version_short_table.dll");
    std::string block;
    if (HMODULE module = LoadLibraryExA(good.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        if (HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16)))
            if (const void* bytes = LockResource(LoadResource(module, resource)))
                block.assign(static_cast<const char*>(bytes), SizeofResource(module, resource));
        FreeLibrary(module);
    }
    const std::wstring key = L"Translation";
    const size_t at = block.find(std::string(reinterpret_cast<const char*>(key.c_str()), key.size() * 2));
    // The value's header before its key: total length, value length, type.
    if (at == std::string::npos || at < 6 || !CopyFileA(good.c_str(), copy.c_str(), FALSE)) return std::string();
    const WORD shortLength = 2;
    memcpy(&block[at - 4], &shortLength, sizeof shortLength);
    HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
    if (!update) return std::string();
    const bool written = UpdateResourceA(update, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(VS_VERSION_INFO),
                                         MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), &block[0],
                                         static_cast<DWORD>(block.size()));
    return EndUpdateResourceA(update, !written) && written ? copy : std::string();
}

TEST(InfoFileVersion, FirstTranslationsFileVersionOrNothing) {
    const std::string shortTable = ShortTranslationTableCopy();
    ASSERT_FALSE(shortTable.empty());
    const struct {
        const char* file;
        bool present;
        const char* text;
    } cases[] = {
        {"version_good.dll", true, "7.8.9.10 (fixture)"},
        {"version_two_languages.dll", true, "7.8.9.10 (deutsch)"},  // the first language wins
        {"version_empty_version.dll", false, ""},
        {"version_short_table.dll", false, ""},     // two bytes: no whole entry (made above)
        {"version_other_language.dll", false, ""},  // no text for the language named
        {"corvinfo_text_tests.exe", false, ""},     // no version resource at all
        {"missing.dll", false, ""},
    };
    for (const auto& c : cases) {
        CStringA text = "untouched";
        EXPECT_EQ(c.present, GetFileVersionText(corvtest::ProgramBeside(c.file).c_str(), &text)) << c.file;
        EXPECT_EQ(c.present ? c.text : "untouched", std::string(text)) << c.file;
    }
    CStringA text;
    EXPECT_FALSE(GetFileVersionText(nullptr, &text));
    EXPECT_FALSE(GetFileVersionText("", &text));
}

// TMP decides the temporary folder; it is put back afterwards.
class TempVariable {
public:
    TempVariable() {
        char old[32768] = {};
        m_had = GetEnvironmentVariableA("TMP", old, sizeof old) > 0;
        m_old = old;
    }
    ~TempVariable() { SetEnvironmentVariableA("TMP", m_had ? m_old.c_str() : nullptr); }

private:
    bool m_had;
    std::string m_old;
};

// A folder path with its closing "\\" of this length.
std::string FolderOfLength(size_t length) { return "C:\\" + std::string(length - 4, 't') + "\\"; }

TEST(InfoTempPath, TheSystemsFolderWhole) {
    TempVariable saved;
    for (size_t length : {20u, 258u, 259u, 260u, 300u, 2000u}) {
        const std::string folder = FolderOfLength(length);
        ASSERT_TRUE(SetEnvironmentVariableA("TMP", folder.c_str()));
        // Wine refuses a temporary folder of 259 characters or more (error 206); Windows gives it.
        std::vector<wchar_t> wide(40000);
        const bool systemGivesIt = GetTempPathW(static_cast<DWORD>(wide.size()), wide.data()) == length;
        EXPECT_EQ(systemGivesIt ? folder : std::string(), std::string(GetTempPathText())) << length;
    }
}

// What GetTempPathA does on Windows with a long TMP: the size it needs (with the closing NUL)
// when the buffer is too small, the text and its length otherwise.
std::string g_longFolder;
DWORD WINAPI WindowsLikeGetTempPath(DWORD size, LPSTR buffer) {
    if (size <= g_longFolder.size()) return static_cast<DWORD>(g_longFolder.size() + 1);
    memcpy(buffer, g_longFolder.c_str(), g_longFolder.size() + 1);
    return static_cast<DWORD>(g_longFolder.size());
}

TEST(InfoTempPath, LongerThanMaxPathIsReadAgainWhole) {
    for (size_t length : {259u, 260u, 261u, 300u, 32767u}) {
        g_longFolder = FolderOfLength(length);
        EXPECT_EQ(g_longFolder, std::string(GetTempPathText(&WindowsLikeGetTempPath))) << length;
    }
}

TEST(InfoProcessor, BrandStringBytesUpToTheFirstZeroOrAllOfThem) {
    char full[48];
    for (int i = 0; i < 48; ++i) full[i] = static_cast<char>('A' + i % 26);
    EXPECT_EQ(std::string(full, 48), std::string(BrandStringText(full)));

    char padded[48] = "   Intel(R) Test CPU  ";
    EXPECT_EQ("   Intel(R) Test CPU  ", std::string(BrandStringText(padded)));

    SYSTEM_INFO pentium = {};
    pentium.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    pentium.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    EXPECT_EQ("Pentium", std::string(ProcessorText(CStringA(), pentium)));
    EXPECT_EQ("Brand", std::string(ProcessorText("Brand", pentium)));
}

TEST(InfoMemory, WholeMegabytesBeyondTwoGigabytes) {
    const DWORDLONG MB = 1ull << 20;
    EXPECT_EQ("0/2047", std::string(MemoryText(MB - 1, 2047 * MB + MB - 1)));
    EXPECT_EQ("4096/65536", std::string(MemoryText(4096 * MB, 65536 * MB)));
    EXPECT_EQ("17592186044415/17592186044415", std::string(MemoryText(~0ull, ~0ull)));
}

}  // namespace
