// The diary of a request, in this process: key files queued by EnqueueTextRequest, the
// transaction's remark records, the diary file per product and the import program, here a
// recorder (DiaryImportRecorder.exe) that keeps its command line, the diary file it was given and
// whether a handle of the test reached it.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "CRequest.h"
#include "DiaryFile.h"
#include "DiaryRemarkRecord.h"
#include "RequestDiary.h"
#include "RequestKeyFile.h"
#include "ServicesTestSupport.h"
#include "UiDriver.h"

namespace {

using namespace servicestest;

// An AL3 message: header group, transaction groups, trailer group.
const char kHeader[] = "1MHG176IIG HEADER 01";
const char kBody[] = "2TRG130 POLICY 5BIS172 INSURED ";
const char kTrailer[] = "3MTG130 TRAILER";

std::string Message() { return std::string(kHeader) + kBody + kTrailer; }

// A key file of the given clear content in the export directory, as the request queue writes one.
std::wstring WriteKeyFile(const std::string& folder, const std::wstring& content, bool xml) {
    GUID guid;
    CoCreateGuid(&guid);
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    const std::wstring base = std::wstring(xml ? L"X" : L"L") + std::wstring(text + 1, 36);
    const std::string bytes = KeyFileBytes(content);
    DATA_BLOB in = {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    DATA_BLOB out = {};
    EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    EXPECT_TRUE(WriteFile(folder + "\\" + Ansi(base) + ".nr.xml",
                          std::string(reinterpret_cast<const char*>(out.pbData), out.cbData)));
    LocalFree(out.pbData);
    return base;
}

// The upload folder of product 'H', made for the test when missing and removed afterwards.
class UploadFolder {
public:
    UploadFolder() {
        if (GetFileAttributesA(diary::kUploadFolder) != INVALID_FILE_ATTRIBUTES) return;
        m_madeVorax = CreateDirectoryA("C:\\VORAX", nullptr) != FALSE;
        m_madeUpload = CreateDirectoryA(diary::kUploadFolder, nullptr) != FALSE;
    }
    ~UploadFolder() {
        for (const std::string& name : Names(diary::kUploadFolder, "CVD*")) DeleteFileA(Path(name).c_str());
        if (m_madeUpload) RemoveDirectoryA(diary::kUploadFolder);
        if (m_madeVorax) RemoveDirectoryA("C:\\VORAX");
    }
    static std::string Path(const std::string& name) { return std::string(diary::kUploadFolder) + "\\" + name; }

private:
    bool m_madeVorax = false, m_madeUpload = false;
};

class Diary : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        user.SetDWORD("DiaryOn", 1);
        user.SetString("DiaryProgram", Recorder(), REG_EXPAND_SZ);
        SetEnvironmentVariableA("CORV_DIARY_RECORDER_OUT", RecordPath().c_str());
        SetEnvironmentVariableA("CORV_DIARY_RECORDER_DIARY", DiaryPath().c_str());
        SetEnvironmentVariableA("CORV_DIARY_RECORDER_EVENT", nullptr);
        request = Make<CRequest, IRequest>();
    }
    void TearDown() override {
        for (const char* name : {"CORV_DIARY_RECORDER_OUT", "CORV_DIARY_RECORDER_DIARY", "CORV_DIARY_RECORDER_EVENT"})
            SetEnvironmentVariableA(name, nullptr);
        ExportDirTest::TearDown();
    }

    static std::string Recorder() { return RecorderFolderOfThisTest() + "\\DiaryImportRecorder.exe"; }
    static std::string RecorderFolderOfThisTest() {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string folder = self;
        return folder.substr(0, folder.rfind('\\'));
    }
    std::string RecordPath() const { return Path("import-record.txt"); }
    std::string DiaryPath() const { return Path("diary.al3"); }

    // A key queued as the request queue queues an AL3 export; the key base.
    CComBSTR Queue(const std::string& al3 = Message()) {
        CComBSTR key;
        EXPECT_EQ(S_OK, request->EnqueueTextRequest(CComBSTR(al3.c_str()), CComVariant(), &key));
        TakeBrowserRecord();
        return CComBSTR(static_cast<int>(key.Length() >= 7 ? key.Length() - 7 : 0), key.m_str);
    }

    bool Open(const CComBSTR& key, IRequest* on = nullptr) {
        BOOL opened = 12345;
        EXPECT_EQ(S_OK, (on ? on : request.p)->LogRequestOpen(key, &opened));
        EXPECT_TRUE(opened == 0 || opened == 0xFFFF) << opened;
        return opened != 0;
    }

    // What the import recorder kept: {command line, inherited, diary bytes}; empty when it did
    // not run within the time. The record is taken.
    struct ImportRecord {
        bool ran = false;
        std::string command, inherited, diary;
    };
    ImportRecord TakeImportRecord(DWORD timeoutMs = 20000) {
        ImportRecord record;
        // Under Wine a file just renamed into place often cannot be opened yet by a reader that
        // shares no deletion (the mover's handle is still open): read until the text arrives.
        std::string text;
        for (DWORD waited = 0; waited <= timeoutMs && (text = ReadFile(RecordPath())).empty(); waited += 20) Sleep(20);
        if (text.empty()) return record;
        DeleteFileA(RecordPath().c_str());
        const size_t a = text.find('\n'), b = text.find('\n', a + 1);
        record.ran = true;
        record.command = text.substr(9, a - 9);
        record.inherited = text.substr(a + 12, b - a - 12);
        record.diary = text.substr(b + 8);
        return record;
    }

    CComPtr<IRequest> request;
};

std::string Record(const std::string& diary, size_t index) {
    const size_t at = strlen(kHeader) + strlen(kBody) + index * diary::kRemarkRecordLength;
    return diary.size() >= at + diary::kRemarkRecordLength ? diary.substr(at, diary::kRemarkRecordLength) : "";
}

bool IsDateAndTime(const std::string& text) {
    static const char kPattern[] = "99/99/999999:99:99";
    if (text.size() != sizeof kPattern - 1) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (kPattern[i] == '9' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != kPattern[i]) return false;
    return true;
}

// ---- the whole road: key file, records, diary file, import program ----

TEST_F(Diary, TransactionReachesTheImportProgram) {
    struct Case {
        const char* product;
        std::string arguments;
    } cases[] = {
        {"A", " -t al3 -v corvanelink -p ciintfrm.asp"},
        {"B", " \"" + DiaryPath() + "\""},
    };
    for (const Case& c : cases) {
        user.SetString("DOVProduct", c.product);
        request = Make<CRequest, IRequest>();
        const CComBSTR key = Queue();
        ASSERT_TRUE(Open(key)) << c.product;
        EXPECT_EQ(S_OK, request->LogRequestWrite(CComBSTR(L"CVBQ"), CComVariant()));
        EXPECT_EQ(S_OK, request->LogRequestWriteTranComment(CComBSTR(L"Note"), CComBSTR(L"called the insured")));
        EXPECT_EQ(S_OK, request->LogRequestCloseEncrypt());

        const ImportRecord record = TakeImportRecord();
        ASSERT_TRUE(record.ran) << c.product;
        EXPECT_EQ("\"" + Recorder() + "\"" + c.arguments, record.command);
        EXPECT_EQ("no", record.inherited);
        const std::string& diary = record.diary;
        ASSERT_EQ(Message().size() + 2 * diary::kRemarkRecordLength, diary.size()) << diary;
        EXPECT_EQ(std::string(kHeader) + kBody, diary.substr(0, strlen(kHeader) + strlen(kBody)));
        EXPECT_EQ(kTrailer, diary.substr(diary.size() - strlen(kTrailer)));
        const std::string first = Record(diary, 0), second = Record(diary, 1);
        EXPECT_EQ("5RMK195   F20001" "5BPIF10001      01" "YCVBQ " "     Corvanelink ", first.substr(0, 57));
        EXPECT_TRUE(IsDateAndTime(first.substr(57, 18))) << first.substr(57, 18);
        EXPECT_EQ("05" + std::string(118, ' '), first.substr(75));
        EXPECT_EQ("5RMK195   F20002" "5BPIF10001      02" " Note " "     Corvanelink ", second.substr(0, 57));
        EXPECT_EQ("05called the insured" + std::string(118 - 18, ' '), second.substr(75));

        // Written once: both texts are gone, so a second close has nothing to write.
        EXPECT_EQ(S_FALSE, request->LogRequestClose());
        EXPECT_FALSE(TakeImportRecord(500).ran);
    }
}

// The fields that depend on the type and the comment, at their offsets.
TEST(DiaryRemarkRecord, FlagAndCommentFields) {
    const struct {
        const wchar_t* type;
        const wchar_t* comment;
        char flag;
        const char* code;
    } cases[] = {
        {L"CVBQ", L"", 'Y', "05"}, {L"cvbq", L"", 'Y', "05"}, {L"PCH", L"", 'Y', "  "},
        {L"Pch", L"x", 'Y', "05"}, {L"NOTE", L"", ' ', "  "}, {L"A", L"remark", ' ', "05"},
        {L"CVBQX", L"", ' ', "  "},
    };
    for (const auto& c : cases) {
        diary::RequestDiary log;
        ASSERT_EQ(S_OK, log.Write(c.type, c.comment));
        const std::string record = log.LogText();
        ASSERT_EQ(diary::kRemarkRecordLength, record.size());
        EXPECT_EQ(c.flag, record[34]) << Ansi(c.type);
        EXPECT_EQ(c.code, record.substr(75, 2)) << Ansi(c.type);
        std::string type = Ansi(c.type);
        EXPECT_EQ(type + std::string(5 - type.size(), ' '), record.substr(35, 5));
    }
    diary::RequestDiary full;
    EXPECT_EQ(S_OK, full.Write(L"T", std::wstring(118, L'c')));
    EXPECT_EQ(diary::kRemarkRecordLength, full.LogText().size());
    EXPECT_EQ(std::string(118, 'c'), full.LogText().substr(77));
}

TEST_F(Diary, ArgumentsAndProductsThatAreRefused) {
    const CComBSTR key = Queue();
    ASSERT_TRUE(Open(key));
    const struct {
        std::wstring type, comment;
    } bad[] = {{L"", L""}, {L"ABCDEF", L""}, {L"Note", std::wstring(119, L'x')}};
    for (const auto& c : bad)
        EXPECT_EQ(E_INVALIDARG, request->LogRequestWrite(CComBSTR(c.type.c_str()), CComVariant(c.comment.c_str())))
            << Ansi(c.type);
    // A comment that is not a text is no comment.
    EXPECT_EQ(S_OK, request->LogRequestWrite(CComBSTR(L"Note"), CComVariant(42)));

    BOOL opened = TRUE;
    for (const wchar_t* wrong : {L"", L"..\\..\\secret", L"L00000000-0000-0000-0000-000000000000\\..\\x", L"diary"})
        EXPECT_EQ(E_INVALIDARG, request->LogRequestOpen(CComBSTR(wrong), &opened)) << Ansi(wrong);
    EXPECT_EQ(E_POINTER, request->LogRequestOpen(key, nullptr));

    for (const char* product : {"C", "E", "S"}) {
        user.SetString("DOVProduct", product);
        EXPECT_EQ(E_UNEXPECTED, request->LogRequestOpen(key, &opened)) << product;
        EXPECT_FALSE(opened);
        EXPECT_EQ(E_UNEXPECTED, request->LogRequestWrite(CComBSTR(L"Note"), CComVariant()));
        EXPECT_EQ(E_UNEXPECTED, request->LogRequestClose());
    }
    EXPECT_FALSE(Exists(DiaryPath()));
}

TEST_F(Diary, RecordsAreNumberedPerTransaction) {
    const CComBSTR key = Queue();
    ASSERT_TRUE(Open(key));
    for (int i = 1; i <= 99; ++i) ASSERT_EQ(S_OK, request->LogRequestWrite(CComBSTR(L"N"), CComVariant())) << i;
    EXPECT_EQ(E_INVALIDARG, request->LogRequestWrite(CComBSTR(L"N"), CComVariant()));
    ASSERT_EQ(S_OK, request->LogRequestClose());
    ImportRecord record = TakeImportRecord();
    ASSERT_EQ(Message().size() + 99 * diary::kRemarkRecordLength, record.diary.size());
    EXPECT_EQ("99", Record(record.diary, 98).substr(14, 2));

    // The next transaction on the same object starts at 01 again.
    ASSERT_TRUE(Open(key));
    EXPECT_EQ(S_OK, request->LogRequestWrite(CComBSTR(L"N"), CComVariant()));
    ASSERT_EQ(S_OK, request->LogRequestClose());
    record = TakeImportRecord();
    EXPECT_EQ("01", Record(record.diary, 0).substr(14, 2));
    EXPECT_EQ(Message().size() + diary::kRemarkRecordLength, record.diary.size());
}

TEST_F(Diary, KeyFilesThatLeaveTheLogClosed) {
    const std::wstring wrapped = L"<xml>\r\n<AL3>\r\n<![CDATA[";
    const struct {
        const char* name;
        std::function<std::wstring()> key;
    } cases[] = {
        {"missing", [] { return std::wstring(L"L00000000-0000-0000-0000-000000000000"); }},
        {"xml request", [&] { return WriteKeyFile(exportDir, L"<xml>\r\n<RequestXML>\r\n<a/></RequestXML>\r\n</xml>", true); }},
        {"no 1MHG", [&] { return WriteKeyFile(exportDir, wrapped + L"2TRG 3MTG]]>\r\n</AL3>\r\n</xml>", false); }},
        {"no 3MTG", [&] { return WriteKeyFile(exportDir, wrapped + L"1MHG 2TRG]]>\r\n</AL3>\r\n</xml>", false); }},
        {"no CDATA end", [&] { return WriteKeyFile(exportDir, wrapped + L"1MHG 2TRG 3MTG</AL3>\r\n</xml>", false); }},
        {"not a key file", [&] {
             std::wstring base = L"L11111111-1111-1111-1111-111111111111";
             WriteFile(Path(Ansi(base) + ".nr.xml"), "plain text");
             return base;
         }},
    };
    for (const auto& c : cases) {
        request = Make<CRequest, IRequest>();
        EXPECT_FALSE(Open(CComBSTR(c.key().c_str()))) << c.name;
    }
    // The diary switched off: not even an existing key file is read.
    user.SetDWORD("DiaryOn", 0);
    EXPECT_FALSE(Open(Queue()));
    // Nothing was opened, nothing written: a close has nothing to write and starts nothing.
    request = Make<CRequest, IRequest>();
    EXPECT_EQ(S_FALSE, request->LogRequestClose());
    EXPECT_FALSE(Exists(DiaryPath()));
    EXPECT_FALSE(TakeImportRecord(500).ran);
}

// A diary file held by another program: the close fails with the sharing violation, keeps the
// transaction and starts nothing; once the file is free the same transaction is written whole.
TEST_F(Diary, LockedDiaryFileIsWrittenOnTheNextClose) {
    const CComBSTR key = Queue();
    ASSERT_TRUE(Open(key));
    ASSERT_EQ(S_OK, request->LogRequestWrite(CComBSTR(L"CVBQ"), CComVariant(L"first")));
    ASSERT_TRUE(WriteFile(DiaryPath(), "previous diary"));
    HANDLE held = CreateFileA(DiaryPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), request->LogRequestClose());
    CloseHandle(held);
    EXPECT_FALSE(TakeImportRecord(500).ran);
    EXPECT_EQ("previous diary", ReadFile(DiaryPath()));

    ASSERT_EQ(S_OK, request->LogRequestClose());
    const ImportRecord record = TakeImportRecord();
    ASSERT_EQ(Message().size() + diary::kRemarkRecordLength, record.diary.size());
    EXPECT_EQ("05first", Record(record.diary, 0).substr(75, 7));
    EXPECT_EQ(kTrailer, record.diary.substr(record.diary.size() - strlen(kTrailer)));
}

TEST_F(Diary, ProductHWritesANewFileInTheUploadFolder) {
    user.SetString("DOVProduct", "H");
    const CComBSTR key = Queue();
    ASSERT_TRUE(Open(key));
    ASSERT_EQ(S_OK, request->LogRequestWrite(CComBSTR(L"PCH"), CComVariant()));
    const bool folderExisted = GetFileAttributesA(diary::kUploadFolder) != INVALID_FILE_ATTRIBUTES;
    if (!folderExisted) {
        // No upload folder: the error is returned and the transaction kept.
        const HRESULT hr = request->LogRequestClose();
        EXPECT_TRUE(FAILED(hr) && HRESULT_FACILITY(hr) == FACILITY_WIN32) << std::hex << hr;
    }
    UploadFolder folder;
    ASSERT_EQ(S_OK, request->LogRequestClose());
    const std::vector<std::string> written = Names(diary::kUploadFolder, "CVD*");
    ASSERT_EQ(1u, written.size());
    EXPECT_EQ(".al3", written[0].substr(written[0].size() - 4));
    const std::string diary = ReadFile(UploadFolder::Path(written[0]));
    EXPECT_EQ(Message().size() + diary::kRemarkRecordLength, diary.size());
    EXPECT_EQ('Y', Record(diary, 0)[34]);
    EXPECT_FALSE(TakeImportRecord(500).ran);  // 'H' starts no program
    EXPECT_FALSE(Exists(DiaryPath()));
}

// The import program gets none of the process's handles. The recorder itself does see a handle
// that it is given by inheritance, so its "no" is worth something.
TEST_F(Diary, ImportProgramInheritsNoHandle) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE event = CreateEventA(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    SetEnvironmentVariableA("CORV_DIARY_RECORDER_EVENT",
                            std::to_string(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(event))).c_str());

    std::string command = "\"" + Recorder() + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessA(Recorder().c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_EQ("yes", TakeImportRecord().inherited);
    ResetEvent(event);

    ASSERT_TRUE(Open(Queue()));
    ASSERT_EQ(S_OK, request->LogRequestWrite(CComBSTR(L"N"), CComVariant()));
    ASSERT_EQ(S_OK, request->LogRequestClose());
    EXPECT_EQ("no", TakeImportRecord().inherited);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

// An import program that cannot be started is shown to the user; the diary file stays written.
TEST_F(Diary, MissingImportProgramIsShown) {
    const std::string missing = exportDir + "\\no such folder\\import.exe";
    user.SetString("DiaryProgram", missing, REG_EXPAND_SZ);
    ASSERT_TRUE(Open(Queue()));
    ASSERT_EQ(S_OK, request->LogRequestWrite(CComBSTR(L"N"), CComVariant()));
    corvtest::UiDriver driver("window #32770 \"Corvanelink Error\" text -1 click 1 gone");
    ASSERT_TRUE(driver.started());
    EXPECT_EQ(S_OK, request->LogRequestClose());
    ASSERT_EQ(0, driver.Finish());
    // The driver prints a backslash as "\\" and a line feed as "\n".
    std::string shown;
    for (char ch : "Diary import command failed:\n  \"" + missing +
                       "\" -t al3 -v corvanelink -p ciintfrm.asp\nPlease check your management system configuration.")
        shown += ch == '\\' ? "\\\\" : ch == '\n' ? "\\n" : std::string(1, ch);
    EXPECT_NE(driver.lines().end(), std::find(driver.lines().begin(), driver.lines().end(), "text -1 " + shown))
        << (driver.lines().size() > 1 ? driver.lines()[1] : "");
    EXPECT_EQ(Message().size() + diary::kRemarkRecordLength, ReadFile(DiaryPath()).size());
    EXPECT_EQ(S_FALSE, request->LogRequestClose());
}

// Two request objects closing at once write the one diary file of product 'A': each close either
// writes its whole file or fails with the sharing violation and can be repeated; the file is
// always one transaction's, never a mixture.
TEST_F(Diary, TwoClosesAtOnce) {
    const CComBSTR key = Queue();
    const std::wstring keyText(key.m_str, key.Length());
    std::vector<std::string> unexpected[2];
    auto closer = [&](int which) {
        Apartment apartment;
        CComPtr<IRequest> own = Make<CRequest, IRequest>();
        const std::wstring comment(100, which ? L'b' : L'a');
        for (int round = 0; round < 15; ++round) {
            // The other object may be reading the key file at this moment.
            BOOL opened = FALSE;
            for (int tries = 0; tries < 1000 && !opened; ++tries) own->LogRequestOpen(CComBSTR(keyText.c_str()), &opened);
            own->LogRequestWrite(CComBSTR(L"N"), CComVariant(comment.c_str()));
            HRESULT hr;
            while ((hr = own->LogRequestClose()) == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) Sleep(1);
            if (hr != S_OK) unexpected[which].push_back(std::to_string(hr));
        }
    };
    std::thread a(closer, 0), b(closer, 1);
    a.join();
    b.join();
    EXPECT_TRUE(unexpected[0].empty() && unexpected[1].empty());
    const std::string diary = ReadFile(DiaryPath());
    ASSERT_EQ(Message().size() + diary::kRemarkRecordLength, diary.size());
    const std::string comment = Record(diary, 0).substr(77, 100);
    EXPECT_TRUE(comment == std::string(100, 'a') || comment == std::string(100, 'b')) << comment;
    Sleep(2000);  // the last recorders finish before the folder goes
}

// Records gathered by a page in another process arrive as one text.
TEST_F(Diary, AppendedRecordsAreWrittenWithTheMessage) {
    ASSERT_TRUE(Open(Queue()));
    CComPtr<IRequestPriv> priv;
    ASSERT_EQ(S_OK, request->QueryInterface(IID_IRequestPriv, reinterpret_cast<void**>(&priv)));
    EXPECT_EQ(S_OK, priv->PrivAppendLogText(CComBSTR(L"5RMK-gathered-elsewhere")));
    ASSERT_EQ(S_OK, request->LogRequestClose());
    const ImportRecord record = TakeImportRecord();
    EXPECT_EQ(std::string(kHeader) + kBody + "5RMK-gathered-elsewhere" + kTrailer, record.diary);
}

// A page's calls arrive through IDispatch: the open's answer as a number that scripts take for
// true, a write without its optional comment, a close without arguments.
TEST_F(Diary, PageCallsThroughIDispatch) {
    const CComBSTR key = Queue();
    CComPtr<IDispatch> page;
    ASSERT_EQ(S_OK, request->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&page)));
    auto call = [&](DISPID id, std::vector<CComVariant> args, VARIANT* result) {
        std::reverse(args.begin(), args.end());
        DISPPARAMS params = {args.empty() ? nullptr : &args[0], nullptr, static_cast<UINT>(args.size()), 0};
        return page->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    };
    CComVariant opened;
    ASSERT_EQ(S_OK, call(5, {CComVariant(key)}, &opened));
    ASSERT_EQ(S_OK, opened.ChangeType(VT_BOOL));
    EXPECT_EQ(VARIANT_TRUE, opened.boolVal);
    EXPECT_EQ(S_OK, call(6, {CComVariant(L"CVBQ")}, nullptr));
    EXPECT_EQ(S_OK, call(0x62, {CComVariant(L"PCH"), CComVariant(L"by comment")}, nullptr));
    EXPECT_EQ(S_OK, call(0x63, {}, nullptr));
    const ImportRecord record = TakeImportRecord();
    ASSERT_EQ(Message().size() + 2 * diary::kRemarkRecordLength, record.diary.size());
    EXPECT_EQ("YCVBQ ", Record(record.diary, 0).substr(34, 6));
    EXPECT_EQ("05" + std::string(118, ' '), Record(record.diary, 0).substr(75));
    EXPECT_EQ("YPCH  ", Record(record.diary, 1).substr(34, 6));
    EXPECT_EQ("05by comment", Record(record.diary, 1).substr(75, 12));
}

}  // namespace
