// The export directory and its file objects in this process: listing, file facts, opening by the
// access table, reading and writing bytes and text, byte-order marks, copying and renaming, and
// the names they refuse.
#include <gtest/gtest.h>

#include "CExportDirectory.h"
#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;

class ExportDirectory : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        directory = Make<CExportDirectory, IExportDirectory>();
    }

    CComPtr<ICorvFile> Open(const char* name, EACCESSMODE mode, HRESULT expected = S_OK) {
        CComPtr<IDispatch> dispatch;
        EXPECT_EQ(expected, directory->OpenFile(CComBSTR(name), mode, &dispatch)) << name;
        CComPtr<ICorvFile> file;
        if (dispatch) {
            EXPECT_EQ(S_OK, dispatch->QueryInterface(IID_ICorvFile, reinterpret_cast<void**>(&file)));
        }
        return file;
    }

    std::vector<std::string> List(const VARIANT& mask) {
        CComVariant files;
        EXPECT_EQ(S_OK, directory->ListFiles(mask, &files));
        std::vector<std::string> names;
        if (files.vt != (VT_ARRAY | VT_VARIANT)) return names;
        LONG low = 0, high = -1;
        SafeArrayGetLBound(files.parray, 1, &low);
        SafeArrayGetUBound(files.parray, 1, &high);
        EXPECT_EQ(0, low);
        for (LONG i = low; i <= high; ++i) {
            CComVariant name;
            SafeArrayGetElement(files.parray, &i, &name);
            EXPECT_EQ(VT_BSTR, name.vt);
            names.push_back(Utf8(name.bstrVal));
        }
        return names;
    }

    static std::string Bytes(const CComBSTR& text) {
        return text ? std::string(reinterpret_cast<const char*>(text.m_str), SysStringByteLen(text.m_str)) : "<null>";
    }

    CComPtr<IExportDirectory> directory;
};

TEST_F(ExportDirectory, ListsTheBareNamesOfMatchingFiles) {
    WriteFile(Path("a.al3"), "a");
    WriteFile(Path("b.xml"), "b");
    CreateDirectoryA(Path("folder.al3").c_str(), nullptr);
    EXPECT_EQ(std::vector<std::string>{"a.al3"}, List(CComVariant(L"*.al3")));
    EXPECT_EQ(2u, List(CComVariant()).size());
    EXPECT_EQ(2u, List(CComVariant(L"")).size());
    EXPECT_TRUE(List(CComVariant(L"*.none")).empty());
    for (const wchar_t* mask : {L"..\\*.*", L"../*.*", L"sub\\*.*", L"x:y"}) {
        CComVariant files;
        EXPECT_EQ(E_INVALIDARG, directory->ListFiles(CComVariant(mask), &files)) << Utf8(mask);
    }
    EXPECT_EQ(E_POINTER, directory->ListFiles(CComVariant(), nullptr));
    RemoveDirectoryA(Path("folder.al3").c_str());
}

TEST_F(ExportDirectory, FileInfoGivesSizeAttributesAndUtcTimes) {
    WriteFile(Path("info.dat"), "12345");
    FILETIME written = {};
    HANDLE h = CreateFileA(Path("info.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
    CComVariant value;
    EXPECT_EQ(S_OK, directory->FileInfo(CComBSTR(L"info.dat"), CComBSTR(L"SIZE"), &value));
    EXPECT_EQ(VT_UI8, value.vt);
    EXPECT_EQ(5u, value.ullVal);
    value.Clear();
    EXPECT_EQ(S_OK, directory->FileInfo(CComBSTR(L"info.dat"), CComBSTR(L"attributes"), &value));
    EXPECT_EQ(VT_UI4, value.vt);
    value.Clear();
    EXPECT_EQ(S_OK, directory->FileInfo(CComBSTR(L"info.dat"), CComBSTR(L"modifytime"), &value));
    ASSERT_EQ(VT_DATE, value.vt);
    SYSTEMTIME utc = {};
    FileTimeToSystemTime(&written, &utc);
    DOUBLE expected = 0;
    SystemTimeToVariantTime(&utc, &expected);
    EXPECT_NEAR(expected, value.date, 1.0 / 86400);
    value.Clear();
    EXPECT_EQ(E_INVALIDARG, directory->FileInfo(CComBSTR(L"info.dat"), CComBSTR(L"time"), &value));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), directory->FileInfo(CComBSTR(L"none"), CComBSTR(L"size"), &value));
    EXPECT_EQ(E_INVALIDARG, directory->FileInfo(CComBSTR(L"C:\\windows\\win.ini"), CComBSTR(L"size"), &value));
}

TEST_F(ExportDirectory, OpenFileFollowsTheAccessTable) {
    EXPECT_FALSE(Open("missing.txt", ACCESS_READ, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    CComPtr<ICorvFile> file = Open("new.txt", ACCESS_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(Exists(Path("new.txt")));
    // No sharing: the open file cannot be opened again.
    Open("new.txt", ACCESS_READ, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(S_OK, file->Close());
    EXPECT_EQ(E_UNEXPECTED, file->Close());
    for (int mode : {0, 5}) Open("new.txt", static_cast<EACCESSMODE>(mode), E_INVALIDARG);
    Open("", ACCESS_READ, E_INVALIDARG);
    Open("C:\\windows\\win.ini", ACCESS_READ, E_INVALIDARG);
    Open("\\new.txt", ACCESS_READ, S_FALSE);
    Open("..\\new.txt", ACCESS_READ, E_INVALIDARG);
    CComPtr<IDispatch> none;
    EXPECT_EQ(E_NOTIMPL, directory->OpenEncryptedFile(CComBSTR(L"new.txt"), nullptr, ACCESS_READ, &none));
}

TEST_F(ExportDirectory, BytesAndTextRoundTrip) {
    CComPtr<ICorvFile> file = Open("text.txt", ACCESS_READWRITE);
    ASSERT_TRUE(file);
    EXPECT_EQ(S_OK, file->WriteUTF8BOM());
    EXPECT_EQ(E_UNEXPECTED, file->WriteUTF8BOM());
    EXPECT_EQ(S_OK, file->put_ConversionMode(CONV_FILEISUTF8));
    EXPECT_EQ(S_OK, file->Write(CComBSTR(L"Caf\u00e9")));
    EXPECT_EQ(E_INVALIDARG, file->put_ConversionMode(CONV_DETECT));
    EXPECT_EQ(E_INVALIDARG, file->put_ConversionMode(static_cast<ECONVERSIONMODE>(9)));
    ECONVERSIONMODE mode = CONV_NONE;
    EXPECT_EQ(S_OK, file->get_ConversionMode(&mode));
    EXPECT_EQ(CONV_FILEISUTF8, mode);
    LONG position = -1;
    EXPECT_EQ(S_OK, file->SetFilePointer(0, FPB_BEGIN, &position));
    EXPECT_EQ(0, position);
    EXPECT_EQ(S_OK, file->ReadBOM());
    EXPECT_EQ(S_OK, file->SetFilePointer(0, FPB_CURRENT, &position));
    EXPECT_EQ(3, position);
    CComBSTR text;
    EXPECT_EQ(S_OK, file->Read(-1, &text));
    EXPECT_EQ(L"Caf\u00e9", std::wstring(text.m_str, text.Length()));
    EXPECT_EQ(S_OK, file->Close());
    EXPECT_EQ("\xEF\xBB\xBF" "Caf\xC3\xA9", ReadFile(Path("text.txt")));

    WriteFile(Path("plain.txt"), "no mark");
    file = Open("plain.txt", ACCESS_READ);
    EXPECT_EQ(S_OK, file->ReadBOM());
    CComBSTR bytes;
    EXPECT_EQ(S_OK, file->Read(-1, &bytes));
    EXPECT_EQ("no mark", Bytes(bytes));
    EXPECT_EQ(E_UNEXPECTED, file->ReadBOM());
}

TEST_F(ExportDirectory, ReadCountsAreCheckedAndCutToTheFile) {
    WriteFile(Path("small.bin"), std::string("\x01\x02\x03\x00\xFF", 5));
    CComPtr<ICorvFile> file = Open("small.bin", ACCESS_READ);
    ASSERT_TRUE(file);
    CComBSTR data;
    EXPECT_EQ(E_INVALIDARG, file->Read(-2, &data));
    EXPECT_EQ(S_OK, file->Read(2, &data));
    EXPECT_EQ(std::string("\x01\x02", 2), Bytes(data));
    data.Empty();
    EXPECT_EQ(S_OK, file->Read(0x7FFFFFFF, &data));
    EXPECT_EQ(std::string("\x03\x00\xFF", 3), Bytes(data));
    data.Empty();
    EXPECT_EQ(S_OK, file->Read(10, &data));
    EXPECT_EQ("", Bytes(data));
    EXPECT_EQ(E_POINTER, file->Read(1, nullptr));

    WriteFile(Path("empty.txt"), "");
    for (ECONVERSIONMODE mode : {CONV_NONE, CONV_FILEISANSI}) {
        CComPtr<ICorvFile> empty = Open("empty.txt", ACCESS_READ);
        ASSERT_TRUE(empty);
        empty->put_ConversionMode(mode);
        CComBSTR nothing;
        EXPECT_EQ(S_OK, empty->Read(-1, &nothing));
        EXPECT_EQ(0u, nothing.Length());
    }
}

TEST_F(ExportDirectory, AppendAndUnicodeMark) {
    CComPtr<ICorvFile> file = Open("log.txt", ACCESS_WRITE);
    EXPECT_EQ(S_OK, file->WriteUnicodeBOM());
    EXPECT_EQ(S_OK, file->Write(CComBSTR(L"")));
    file->Close();
    file = Open("log.txt", ACCESS_APPEND);
    file->put_ConversionMode(CONV_FILEISANSI);
    EXPECT_EQ(S_OK, file->Write(CComBSTR(L"Caf\u00e9")));
    file->Close();
    EXPECT_EQ("\xFF\xFE" "Caf\xE9", ReadFile(Path("log.txt")));
}

TEST_F(ExportDirectory, CopyRenameAndDeleteStayInside) {
    WriteFile(Path("one.txt"), "one");
    WriteFile(Path("two.txt"), "two");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), directory->CopyFile(CComBSTR(L"one.txt"), CComBSTR(L"two.txt"), CComVariant()));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
              directory->CopyFile(CComBSTR(L"one.txt"), CComBSTR(L"two.txt"), CComVariant(1L)));
    EXPECT_EQ(S_OK, directory->CopyFile(CComBSTR(L"one.txt"), CComBSTR(L"two.txt"), CComVariant(true)));
    EXPECT_EQ("one", ReadFile(Path("two.txt")));
    EXPECT_EQ(E_INVALIDARG, directory->CopyFile(CComBSTR(L"one.txt"), CComBSTR(L""), CComVariant()));
    EXPECT_EQ(E_INVALIDARG, directory->CopyFile(CComBSTR(L"one.txt"), CComBSTR(L"C:\\windows\\x.txt"), CComVariant()));
    EXPECT_EQ(E_INVALIDARG, directory->RenameFile(CComBSTR(L"one.txt"), CComBSTR(L"..\\one.txt")));
    EXPECT_EQ(S_FALSE, directory->RenameFile(CComBSTR(L"\\one.txt"), CComBSTR(L"three.txt")));
    EXPECT_EQ(S_OK, directory->RenameFile(CComBSTR(L"one.txt"), CComBSTR(L"three.txt")));
    EXPECT_TRUE(Exists(Path("three.txt")));
    EXPECT_EQ(E_INVALIDARG, directory->DeleteFile(CComBSTR(L"")));
    EXPECT_EQ(E_INVALIDARG, directory->DeleteFile(CComBSTR(L"*.txt")));
    EXPECT_EQ(S_OK, directory->DeleteFile(CComBSTR(L"three.txt")));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), directory->DeleteFile(CComBSTR(L"three.txt")));
}

}  // namespace
