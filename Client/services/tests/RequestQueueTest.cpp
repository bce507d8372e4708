// The request queue in this process: exports of every recognised format in every encoding
// become key files whose content the page reads back; exports that cannot be taken are set aside
// or left for later, never lost; book-roll exports are moved and their page opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CRequest.h"
#include "ServicesTestSupport.h"
#include "TestAllocator.h"
#include "XmlHelpers.h"

namespace {

using namespace servicestest;

// CComBSTR's narrow-text constructor widens the text in the ANSI code page.
CComBSTR Bstr(const std::string& text) { return CComBSTR(text.c_str()); }

// Drops the 7-character ".nr.xml" to give the base that RequestContent and RequestComplete take. A
// result shorter than 7, such as the empty key of a poll that found nothing, gives an empty base
// instead of a wrapped length.
std::wstring Base(const CComBSTR& key) { return std::wstring(key.m_str, key.Length() >= 7 ? key.Length() - 7 : 0); }

class RequestQueue : public ExportDirTest {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        // Each test gets its own CRequest, made from the class in this process rather than created
        // by class id.
        request = Make<CRequest, IRequest>();
    }

    // EnqueueRequest with a name ("" polls); the result, and S_OK expected.
    CComBSTR Enqueue(const std::string& name, const VARIANT& params = CComVariant()) {
        CComBSTR result;
        // The EXPECT records a failure but still returns whatever came back, so callers go on to
        // check the key's length.
        EXPECT_EQ(S_OK, request->EnqueueRequest(Bstr(name), params, &result));
        return result;
    }

    std::wstring Content(const CComBSTR& key) {
        CComBSTR content;
        const std::wstring base = Base(key);
        // The length-taking constructor passes exactly the base's characters. A null content
        // becomes an empty string rather than a read through null.
        EXPECT_EQ(S_OK, request->RequestContent(CComBSTR(static_cast<int>(base.size()), base.data()), &content));
        return content ? std::wstring(content.m_str, content.Length()) : std::wstring();
    }

    // The browser stand-in was started at the request page of the key and loaded it.
    void ExpectRequestPageOpened(const CComBSTR& key, const std::string& params = std::string()) {
        auto record = TakeBrowserRecord();
        // The opened URL is the stub's HTTPS address with KEY=CVL_ and the whole key, suffix
        // included, followed by any parameters exactly as given. Status 200 shows that the page
        // really loaded.
        EXPECT_EQ(stub.HttpsUrl() + "?KEY=CVL_" + Utf8(std::wstring(key.m_str, key.Length())) + params, record.first);
        EXPECT_EQ("status: 200", record.second);
    }

    CComPtr<IRequest> request;
};

// The client log in a file of the test's own while it lives.
class LogFile {
public:
    LogFile(corvtest::ConfigKey& user, const std::string& path) : m_path(path) {
        // LogLevel 1 turns logging on before the client log is pointed at this test's file.
        user.SetDWORD("LogLevel", 1);
        RzUtilsStartLogging(path.c_str());
    }
    // Points logging back at the program's own log, so nothing more is written to the test's file
    // once the object ends.
    ~LogFile() { RzUtilsStartLogging((corvtest::ProgramFolder() + "\\corvcli_request_inprocess_tests.log").c_str()); }
    std::string Text() const { return ReadFile(m_path); }

private:
    std::string m_path;
};

// ---- formats and encodings ----

// The payload of a key file's content: the AL3 text, or the request's XML document.
std::wstring Al3Payload(const std::wstring& content) {
    // The payload is whatever lies between the CDATA opening and the fixed closing, which must end
    // the content. For "...<![CDATA[ab]]>\r\n</AL3>\r\n</xml>" it gives "ab". A missing opening or
    // a different ending gives a marker that no expected payload equals.
    const std::wstring open = L"<AL3>\r\n<![CDATA[", close = L"]]>\r\n</AL3>\r\n</xml>";
    size_t at = content.find(open);
    if (at == std::wstring::npos || content.size() < close.size() ||
        content.compare(content.size() - close.size(), close.size(), close) != 0)
        return L"<no AL3 payload>";
    return content.substr(at + open.size(), content.size() - close.size() - at - open.size());
}

CComPtr<IXMLDOMDocument> XmlPayload(const std::wstring& content) {
    // The XML request sits between "<RequestXML>\r\n" and the last "</RequestXML>". Without
    // either, the returned document is null.
    const std::wstring open = L"<RequestXML>\r\n", close = L"</RequestXML>";
    size_t from = content.find(open), to = content.rfind(close);
    CComPtr<IXMLDOMDocument> doc;
    if (from == std::wstring::npos || to == std::wstring::npos) return doc;
    std::wstring xml = content.substr(from + open.size(), to - from - open.size());
    // A leading XML declaration is cut up to its first "?>" before the wide text is loaded.
    if (xml.compare(0, 5, L"<?xml") == 0) xml.erase(0, xml.find(L"?>") + 2);
    CreateXmlDocument(&doc);
    if (LoadXmlText(doc, CComBSTR(static_cast<int>(xml.size()), xml.data())) != S_OK) doc.Release();
    return doc;
}

std::string NodeText(IXMLDOMDocument* doc, const char* xpath) {
    CStringA text = "<none>";
    if (doc) GetXmlNodeText(xpath, doc, &text);
    return text.GetString();
}

// Accented letters that fit the Windows-1252 code page, so every encoding has to carry them
// through.
const std::wstring kAccented = L"Caf\u00e9 Zo\u00eb \u00c5ngstr\u00f6m";

// letter is the first character the key must have: L for AL3 exports and X for .xml exports. text
// builds the export for one encoding, because xml_declared changes its declaration with the
// encoding.
struct FormatCase {
    const char* name;
    const char* extension;
    std::function<std::wstring(Encoding)> text;
    char letter;
    // Checks the content of the key file; the bytes of the export are given.
    std::function<void(const std::wstring& content, const std::string& bytes, Encoding e)> check;
};

// For Encoding::Utf8 the export has no byte-order mark, so the expected payload is the AnsiReading
// of its bytes, not the original text. Every other encoding must give back the text as written.
void ExpectAl3(const std::wstring& content, const std::string& bytes, Encoding e, const std::wstring& text) {
    // Text without a byte-order mark is read in the ANSI code page, as the product writes it.
    EXPECT_EQ(Utf8(e == Encoding::Utf8 ? AnsiReading(bytes) : text), Utf8(Al3Payload(content)));
}

// The body goes inside InsuranceServiceRq, whose encryptionversion attribute is set to the given
// text. The cases use "1", "2", "0" and "abc".
std::wstring LumenExport(const std::string& version, const std::string& body) {
    return Wide("<ACORD><InsuranceServiceRq encryptionversion=\"" + version + "\">" + body +
                "</InsuranceServiceRq></ACORD>");
}

// An AL3 export with or without the 2TRG marker gives an L key. Any .xml export gives an X key,
// whatever its root element.
std::vector<FormatCase> FormatCases() {
    const std::wstring al3 = L"2TRG123 " + kAccented + L"\r\n5BPI 17 line two";
    const std::wstring plain = L"Plain export " + kAccented + L"\r\n";
    return {
        {"al3", ".al3", [=](Encoding) { return al3; }, 'L',
         [=](const std::wstring& c, const std::string& b, Encoding e) { ExpectAl3(c, b, e, al3); }},
        {"al3_without_marker", ".al3", [=](Encoding) { return plain; }, 'L',
         [=](const std::wstring& c, const std::string& b, Encoding e) { ExpectAl3(c, b, e, plain); }},
        {"xml_insurance", ".xml",
         [](Encoding) { return L"<ACORD><InsuranceServiceRq><Name>" + kAccented + L"</Name></InsuranceServiceRq></ACORD>"; }, 'X',
         [](const std::wstring& c, const std::string&, Encoding) {
             EXPECT_EQ(Ansi(kAccented), NodeText(XmlPayload(c), "//InsuranceServiceRq/Name"));
         }},
        {"xml_velora", ".xml",
         [](Encoding) { return L"<ACORD><CarrierVeloraRq><Name>" + kAccented + L"</Name></CarrierVeloraRq></ACORD>"; }, 'X',
         [](const std::wstring& c, const std::string&, Encoding) {
             EXPECT_EQ(Ansi(kAccented), NodeText(XmlPayload(c), "//CarrierVeloraRq/Name"));
         }},
        {"xml_neither", ".xml", [](Encoding) { return L"<ACORD><Other>" + kAccented + L"</Other></ACORD>"; }, 'X',
         [](const std::wstring& c, const std::string&, Encoding) {
             EXPECT_EQ(Ansi(kAccented), NodeText(XmlPayload(c), "//Other"));
         }},
        {"xml_declared", ".xml",
         [](Encoding e) {
             // The declaration names the encoding the bytes are really written in. The unmarked
             // Utf8 case also declares UTF-8.
             const wchar_t* declared = e == Encoding::Ansi1252 ? L"windows-1252" : e == Encoding::Utf16Bom ? L"UTF-16" : L"UTF-8";
             return L"<?xml version=\"1.0\" encoding=\"" + std::wstring(declared) +
                    L"\"?>\r\n<?ACORD version=\"1.0.0\" ?>\r\n<ACORD>"
                    L"<InsuranceServiceRq><Name>Caf\u00e9</Name></InsuranceServiceRq></ACORD>";
         },
         'X',
         [](const std::wstring& c, const std::string&, Encoding) {
             EXPECT_EQ(Ansi(L"Caf\u00e9"), NodeText(XmlPayload(c), "//InsuranceServiceRq/Name"));
             // The ACORD processing instruction after the declaration must be gone from the key
             // file's content.
             EXPECT_EQ(std::wstring::npos, c.find(L"<?ACORD"));
         }},
        {"lumen_v1", ".xml",
         [](Encoding) { return LumenExport("1", ProtectedBase64("<Name>" + Utf8(kAccented) + "</Name><Id>7</Id>")); }, 'X',
         [](const std::wstring& c, const std::string&, Encoding) {
             // A version 1 export carries its elements as ProtectedBase64. The key file must hold
             // them deciphered, so Name and Id read as ordinary children.
             CComPtr<IXMLDOMDocument> doc = XmlPayload(c);
             EXPECT_EQ(Ansi(kAccented), NodeText(doc, "//InsuranceServiceRq/Name"));
             EXPECT_EQ("7", NodeText(doc, "//InsuranceServiceRq/Id"));
         }},
        {"lumen_v2_stays_enciphered", ".xml", [](Encoding) { return LumenExport("2", "QUJD"); }, 'X',
         [](const std::wstring& c, const std::string&, Encoding) {
             // Version 2 stays as it came: the base64 text is still InsuranceServiceRq's text, and
             // the attribute is kept.
             EXPECT_EQ("QUJD", NodeText(XmlPayload(c), "//InsuranceServiceRq"));
             EXPECT_EQ("2", NodeText(XmlPayload(c), "//InsuranceServiceRq/@encryptionversion"));
         }},
        {"lumen_v0", ".xml", [](Encoding) { return LumenExport("0", "QUJD"); }, 'X',
         [](const std::wstring& c, const std::string&, Encoding) {
             // Version 0 is not deciphered either; its base64 text stays as the element's text.
             EXPECT_EQ("QUJD", NodeText(XmlPayload(c), "//InsuranceServiceRq"));
         }},
        {"lumen_abc", ".xml", [](Encoding) { return LumenExport("abc", "QUJD"); }, 'X',
         [](const std::wstring& c, const std::string&, Encoding) {
             // A version that is not a number is left enciphered too.
             EXPECT_EQ("QUJD", NodeText(XmlPayload(c), "//InsuranceServiceRq"));
         }},
    };
}

// The case is held by its index into FormatCases, and the list is rebuilt wherever a case is
// needed.
struct FormatParam {
    size_t index;
    Encoding encoding;
};

class ExportFormats : public RequestQueue, public ::testing::WithParamInterface<FormatParam> {};

TEST_P(ExportFormats, BecomeAKeyFileThatThePageReads) {
    const FormatCase c = FormatCases()[GetParam().index];
    const Encoding e = GetParam().encoding;
    // The same text is written in the parameter's encoding, so one format yields four different
    // exports.
    const std::string bytes = Encode(c.text(e), e);
    const std::string path = Path(std::string("DOV") + c.name + c.extension);
    ASSERT_TRUE(WriteFile(path, bytes));

    // A full path makes EnqueueRequest take this export by name instead of searching.
    CComBSTR key = Enqueue(path);
    // The message prints the key, or nothing when it is null, so a wrong length still shows what
    // came back.
    ASSERT_EQ(44u, key.Length()) << Utf8(std::wstring(key.m_str ? key.m_str : L""));
    EXPECT_EQ(static_cast<wchar_t>(c.letter), key[0]);
    // The export is gone and the key file lies in the export folder under the key's own name.
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(Path(Utf8(std::wstring(key.m_str, key.Length())))));
    ExpectRequestPageOpened(key);

    const std::wstring content = Content(key);
    EXPECT_EQ(0u, content.find(L"<xml>\r\n<ClientVersion>"));
    EXPECT_NE(std::wstring::npos, content.find(L"<CustomerKey>" + std::wstring(key.m_str, key.Length()) + L"</CustomerKey>\r\n"));
    size_t time = content.find(L"<ExportTime>");
    ASSERT_NE(std::wstring::npos, time);
    // 12 is the length of "<ExportTime>" and 24 that of the time text, so the closing tag must
    // follow right after a 24-character time.
    EXPECT_EQ(L"</ExportTime>", content.substr(time + 12 + 24, 13));
    c.check(content, bytes, e);

    const std::wstring base = Base(key);
    // Completing removes the key file. The folder must then be empty, so no temporary or set-aside
    // file is left.
    EXPECT_EQ(S_OK, request->RequestComplete(CComBSTR(static_cast<int>(base.size()), base.data())));
    EXPECT_TRUE(Names(exportDir).empty());
}

std::vector<FormatParam> AllFormats() {
    std::vector<FormatParam> params;
    // Ten formats times four encodings make 40 tests.
    for (size_t i = 0; i < FormatCases().size(); ++i)
        for (Encoding e : {Encoding::Ansi1252, Encoding::Utf8Bom, Encoding::Utf8, Encoding::Utf16Bom})
            params.push_back({i, e});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportFormats, ::testing::ValuesIn(AllFormats()),
                         [](const ::testing::TestParamInfo<FormatParam>& info) {
                             // Test names join the format's name and the encoding's name with an
                             // underscore.
                             return std::string(FormatCases()[info.param.index].name) + "_" + NameOf(info.param.encoding);
                         });

// ---- the EncryptData form ----

const char kDataKey[] = "0123456789ABCDEFFEDCBA98765432100123456789ABCDEFFEDCBA9876543210";
// A different DataKey, set after BadExports has written its bytes, so that an EncryptData export
// no longer deciphers.
const char kOtherDataKey[] = "1032547698BADCFEEFCDAB89674523011032547698BADCFEEFCDAB8967452301";

// The EFS object enciphers the text under whichever DataKey is configured when it runs. Its result
// is returned as UTF-8, or as "" when no object or no result came back.
std::string EncryptData(const std::wstring& clear) {
    CComPtr<IEFS> efs;
    EXPECT_EQ(S_OK, efs.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_INPROC_SERVER));
    CComBSTR encrypted;
    if (efs) {
        EXPECT_EQ(S_OK, efs->EncryptData(nullptr, nullptr, nullptr, CComBSTR(clear.c_str()), 0, &encrypted));
    }
    return encrypted ? Utf8(std::wstring(encrypted.m_str, encrypted.Length())) : std::string();
}

TEST_F(RequestQueue, TheEncryptDataFormIsDecipheredUnderTheDataKey) {
    machine.SetString("DataKey", kDataKey);
    const std::wstring clear = L"2TRG001 " + kAccented;
    const std::string encrypted = EncryptData(clear);
    // The first character after the leading digits must be X. This only checks that the enciphered
    // form has the shape the test expects.
    ASSERT_EQ('X', encrypted[encrypted.find_first_not_of("0123456789")]);
    for (Encoding e : {Encoding::Ansi1252, Encoding::Utf8Bom, Encoding::Utf16Bom}) {
        // Each round writes the same file name again. The previous round's export was consumed, so
        // each poll finds only this one.
        ASSERT_TRUE(WriteFile(Path("DOVENC.al3"), Encode(Wide(encrypted), e)));
        // The empty name makes the call search the export folder for DOV exports.
        CComBSTR key = Enqueue("");
        ASSERT_EQ(44u, key.Length()) << NameOf(e);
        // The deciphered text is AL3, so the key begins with L even though the export was
        // enciphered.
        EXPECT_EQ(L'L', key[0]);
        ExpectRequestPageOpened(key);
        // Each of the three encodings must give back the same clear text.
        EXPECT_EQ(Utf8(clear), Utf8(Al3Payload(Content(key)))) << NameOf(e);
    }
}

// ---- exports that cannot be taken ----

struct BadCase {
    const char* name;
    const char* file;
    // The export's bytes, built when the test runs, after kDataKey is set.
    std::function<std::string()> bytes;
};

class BadExports : public RequestQueue, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadExports, AreSetAsideWholeAndNothingIsQueued) {
    const BadCase& c = GetParam();
    // The bytes are made under kDataKey and the key is then switched. Only the EncryptData case
    // fails because of the key; every other case fails whatever key is set.
    machine.SetString("DataKey", kDataKey);
    const std::string bytes = c.bytes();
    ASSERT_TRUE(WriteFile(Path(c.file), bytes));
    machine.SetString("DataKey", kOtherDataKey);

    CComBSTR result = Enqueue(Path(c.file));
    // A set-aside export gives an empty key with S_OK, not an error.
    EXPECT_EQ(0u, result.Length());
    EXPECT_FALSE(Exists(Path(c.file)));
    // The set-aside name is "Failed-", then the whole original name, then ".fail".
    const std::string aside = Path(std::string("Failed-") + c.file + ".fail");
    ASSERT_TRUE(Exists(aside));
    EXPECT_EQ(bytes, ReadFile(aside));
    // Only the set-aside file remains, so no key file was written.
    EXPECT_EQ(std::vector<std::string>{std::string("Failed-") + c.file + ".fail"}, Names(exportDir));
    EXPECT_TRUE(TakeBrowserRecord(300).first.empty());
    // Polling passes it by from now on.
    EXPECT_EQ(0u, Enqueue("").Length());
    EXPECT_TRUE(Exists(aside));
}

INSTANTIATE_TEST_SUITE_P(
    Exports, BadExports,
    ::testing::Values(
        BadCase{"unparsable_xml", "DOVBAD.xml", [] { return std::string("<ACORD><InsuranceServiceRq></ACORD>"); }},
        BadCase{"xml_with_dtd", "DOVDTD.xml",
                [] { return std::string("<!DOCTYPE a [<!ENTITY x \"y\">]><a><InsuranceServiceRq>&x;</InsuranceServiceRq></a>"); }},
        BadCase{"lumen_truncated_base64", "DOVB64.xml",
                [] {
                    // Half the base64 plus one character, so the blob is cut short.
                    std::string b64 = ProtectedBase64("<Name>x</Name>");
                    // The truncated blob is wrapped as a version 1 export, so the queue tries to
                    // decipher it.
                    return Utf8(LumenExport("1", b64.substr(0, b64.size() / 2 + 1)));
                }},
        BadCase{"lumen_junk_blob", "DOVJUNK.xml", [] { return Utf8(LumenExport("1", "SnVuayBub3QgYSBibG9iIGF0IGFsbA==")); }},
        BadCase{"lumen_foreign_blob", "DOVFOREIGN.xml",
                [] {
                    // Dropping the last 8 characters leaves base64 that still decodes but does not
                    // decipher.
                    std::string b64 = ProtectedBase64("<Name>x</Name>");
                    // The shortened blob is wrapped as a version 1 export, like the truncated
                    // case.
                    return Utf8(LumenExport("1", b64.substr(0, b64.size() - 8)));
                }},
        BadCase{"encrypt_data_wrong_key", "DOVKEY.al3", [] { return EncryptData(L"2TRG001 secret text"); }},
        BadCase{"nul_inside", "DOVNUL.al3", [] { return std::string("2TRG001 before\0after", 20); }}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// ---- out of memory ----

// Blocks over this size are large; every buffer that holds a whole export below is.
const size_t kLargeBlock = 256 * 1024;

// Repeats a to z after the head until the text is count characters long.
std::wstring LargeText(const std::wstring& head, size_t count) {
    std::wstring text = head;
    for (size_t i = 0; text.size() < count; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
    return text;
}

struct LargeExport {
    const char* name;
    const char* file;
    bool xml;             // the text is the request's Name, else the AL3 payload
    std::wstring clear;   // the text the page reads back
    std::function<std::string(const std::wstring&)> bytes;  // the export's bytes for that text
    const char* logLine;  // the log line of a step that ran out, or null
};

std::vector<LargeExport> LargeExports() {
    // Sizes of 600K, 500K and 400K characters keep every export's bytes above kLargeBlock, which
    // the test asserts.
    const std::wstring al3 = LargeText(L"2TRG001 ", 600 * 1024);
    const std::wstring name = LargeText(L"", 500 * 1024);
    return {
        {"al3", "DOVLARGE.al3", false, al3, [](const std::wstring& t) { return Ansi(t); }, nullptr},
        {"xml", "DOVLARGE.xml", true, name,
         [](const std::wstring& t) { return Ansi(L"<ACORD><InsuranceServiceRq><Name>" + t + L"</Name></InsuranceServiceRq></ACORD>"); },
         nullptr},
        {"encrypt_data", "DOVENC.al3", false, LargeText(L"2TRG001 ", 400 * 1024),
         [](const std::wstring& t) { return EncryptData(t); },
         "CRequest::DecryptExportBuffer DecryptDataV5 post allocation failed"},
        {"lumen", "DOVLUMEN.xml", true, name,
         [](const std::wstring& t) { return Utf8(LumenExport("1", ProtectedBase64("<Name>" + Ansi(t) + "</Name>"))); },
         "DecryptLumenExportData error: Insufficient memory"},
    };
}

// The parameter is an index into LargeExports.
class OutOfMemory : public RequestQueue, public ::testing::WithParamInterface<size_t> {};

// Each large allocation of the call is refused in turn (the test program's own allocator): the
// call answers E_OUTOFMEMORY, the export stays whole where it was, nothing is set aside and no key
// file is written, and the process goes on; the call that has its memory queues the export.
TEST_P(OutOfMemory, LeavesALargeExportInPlaceForALaterCall) {
    const LargeExport c = LargeExports()[GetParam()];
    // DataKey is set before the bytes are made, so the EncryptData case deciphers under the same
    // key.
    machine.SetString("DataKey", kDataKey);
    const std::string bytes = c.bytes(c.clear);
    ASSERT_GT(bytes.size(), kLargeBlock);
    const std::string path = Path(c.file);
    ASSERT_TRUE(WriteFile(path, bytes));

    // Only the EncryptData and Lumen cases name a log line, so only those look at this log.
    LogFile log(user, exportDir + "\\large.log");
    const CComBSTR name(path.c_str());
    const CComVariant none;
    CComBSTR key;
    HRESULT hr = E_OUTOFMEMORY;
    int failedCalls = 0;
    // Each round allows one more large block than the last, up to 30, and stops once a call
    // answers anything but E_OUTOFMEMORY.
    for (int allowed = 0; allowed < 30 && hr == E_OUTOFMEMORY; ++allowed) {
        // Emptying the key stops a value from the previous round from passing the null check
        // below.
        key.Empty();
        {
            // The limit lives only for the call, so reading the file and listing the folder
            // afterwards run without it.
            corvtest::AllocationLimit limit(kLargeBlock, allowed);
            hr = request->EnqueueRequest(name, none, &key);
        }
        if (hr != E_OUTOFMEMORY) break;
        ++failedCalls;
        EXPECT_EQ(nullptr, key.m_str);
        // After each refused call the export is byte for byte as written, and the folder holds
        // only it and the log.
        ASSERT_EQ(bytes, ReadFile(path)) << "after " << allowed << " large blocks";
        std::vector<std::string> names = Names(exportDir);
        std::sort(names.begin(), names.end());
        ASSERT_EQ((std::vector<std::string>{c.file, "large.log"}), names) << "after " << allowed << " large blocks";
    }
    ASSERT_EQ(S_OK, hr);
    // At least three refused calls show that the call went through several large allocations
    // before it succeeded.
    EXPECT_GE(failedCalls, 3);
    ASSERT_EQ(44u, key.Length());
    EXPECT_FALSE(Exists(path));
    ExpectRequestPageOpened(key);
    const std::wstring content = Content(key);
    // XML cases compare the Name node with the ANSI text. AL3 cases compare the whole payload
    // exactly.
    const bool readBack = c.xml ? Ansi(c.clear) == NodeText(XmlPayload(content), "//InsuranceServiceRq/Name")
                                : Al3Payload(content) == c.clear;
    EXPECT_TRUE(readBack);
    // Only cases that decipher name a log line. It must appear once some step has run out of
    // memory.
    if (c.logLine) {
        EXPECT_NE(std::string::npos, log.Text().find(c.logLine)) << c.logLine;
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, OutOfMemory, ::testing::Range<size_t>(0, LargeExports().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(LargeExports()[info.param].name);
                         });

void MakeOld(const std::string& path) {
    // Share mode 0 keeps other openers out while the time is changed.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-nanosecond units, so 120 × 10,000,000 units takes two minutes off the
    // current time.
    t.QuadPart -= 120ull * 10000000ull;
    FILETIME old = {t.LowPart, t.HighPart};
    // Only the last-write time, the fourth argument, is moved back.
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);
}

// The first poll leaves the empty export where it is. Once its write time is two minutes old, the
// next poll sets it aside.
TEST_F(RequestQueue, AnEmptyExportWaitsForAMinuteThenIsSetAside) {
    ASSERT_TRUE(WriteFile(Path("DOVEMPTY.al3"), ""));
    EXPECT_EQ(0u, Enqueue("").Length());
    EXPECT_TRUE(Exists(Path("DOVEMPTY.al3")));
    MakeOld(Path("DOVEMPTY.al3"));
    EXPECT_EQ(0u, Enqueue("").Length());
    EXPECT_TRUE(Exists(Path("Failed-DOVEMPTY.al3.fail")));
}

TEST_F(RequestQueue, AnExportOverSixtyFourMegabytesIsSetAsideUnread) {
    HANDLE file = CreateFileA(Path("DOVHUGE.al3").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER size;
    // (64 << 20) + 1 is 67,108,865 bytes, one byte over 64 MiB.
    size.QuadPart = (64ll << 20) + 1;
    // Moving the file pointer and setting the end of file gives the file its size without writing
    // any data.
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    EXPECT_EQ(0u, Enqueue("").Length());
    EXPECT_TRUE(Exists(Path("Failed-DOVHUGE.al3.fail")));
}

TEST_F(RequestQueue, ASetAsideNameIsNeverReused) {
    // Both lower set-aside names are already taken, so the new one must be Failed-DOVX.xml.2.fail.
    for (const char* taken : {"Failed-DOVX.xml.fail", "Failed-DOVX.xml.1.fail"}) ASSERT_TRUE(WriteFile(Path(taken), taken));
    ASSERT_TRUE(WriteFile(Path("DOVX.xml"), "<broken"));
    Enqueue("");
    EXPECT_EQ("<broken", ReadFile(Path("Failed-DOVX.xml.2.fail")));
    // The first set-aside file still holds its own text, so it was not overwritten.
    EXPECT_EQ("Failed-DOVX.xml.fail", ReadFile(Path("Failed-DOVX.xml.fail")));
}

// ---- polling ----

TEST_F(RequestQueue, APoisonExportFirstInOrderDoesNotBlockTheNext) {
    // Held by its writer: left for a later call.
    ASSERT_TRUE(WriteFile(Path("DOV0001.al3"), "2TRG001 still being written"));
    // Share mode 0 denies any other open while this handle is held.
    HANDLE writer = CreateFileA(Path("DOV0001.al3").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    // Cannot be parsed: set aside.
    ASSERT_TRUE(WriteFile(Path("DOV0002.al3"), "<not xml"));
    ASSERT_TRUE(WriteFile(Path("DOV0003.al3"), "2TRG001 good"));

    // One poll passes over the held DOV0001, sets aside DOV0002 and queues DOV0003.
    CComBSTR key = Enqueue("");
    ASSERT_EQ(44u, key.Length());
    EXPECT_EQ(Utf8(L"2TRG001 good"), Utf8(Al3Payload(Content(key))));
    ExpectRequestPageOpened(key);
    EXPECT_TRUE(Exists(Path("DOV0001.al3")));
    EXPECT_TRUE(Exists(Path("Failed-DOV0002.al3.fail")));
    EXPECT_FALSE(Exists(Path("DOV0003.al3")));

    // With the handle closed, the next poll can take DOV0001.
    CloseHandle(writer);
    key = Enqueue("");
    ASSERT_EQ(44u, key.Length());
    EXPECT_EQ(Utf8(L"2TRG001 still being written"), Utf8(Al3Payload(Content(key))));
}

TEST_F(RequestQueue, ANameFindsItsVariantsElseTheSearchRuns) {
    ASSERT_TRUE(WriteFile(Path("export.xml"), "<ACORD><InsuranceServiceRq/></ACORD>"));
    // A name without an extension finds export.xml.
    CComBSTR key = Enqueue(Path("export"));
    EXPECT_EQ(L'X', key.Length() ? key[0] : L'?');
    EXPECT_FALSE(Exists(Path("export.xml")));
    // Taking each record keeps it from answering the next check.
    TakeBrowserRecord();

    ASSERT_TRUE(WriteFile(Path("DOVFOUND.xml"), "<ACORD/>"));
    // A name that matches no file makes the call search instead, and DOVFOUND.xml is queued.
    key = Enqueue(Path("nothing-of-this-name"));
    EXPECT_EQ(44u, key.Length());
    EXPECT_FALSE(Exists(Path("DOVFOUND.xml")));
    TakeBrowserRecord();

    // Nothing is left, so a final poll returns an empty key.
    EXPECT_EQ(0u, Enqueue("").Length());
}

// An export's read is logged as a key file's is: the entry line with the key-file flag 0.
TEST_F(RequestQueue, AnExportsReadIsLoggedWithItsPathAndFlag) {
    const std::string path = Path("DOVREAD.al3");
    ASSERT_TRUE(WriteFile(path, "2TRG001 read"));
    std::string text;
    {
        LogFile log(user, exportDir + "\\reads.log");
        EXPECT_EQ(44u, Enqueue(path).Length());
        text = log.Text();
    }
    TakeBrowserRecord();
    // The line is the method name, the path as given and ", 0".
    EXPECT_NE(std::string::npos, text.find("CRequest::ReadExportOrKeyFile(" + path + ", 0)")) << text;
}

TEST_F(RequestQueue, EmptyPollsLogTheirEntryOnceInSevenHundredFiftyOneCalls) {
    std::string text;
    {
        LogFile log(user, exportDir + "\\polls.log");
        // 1502 calls are exactly two periods of 751, so two entry lines are expected whichever
        // call within a period logs.
        for (int i = 0; i < 1502; ++i) Enqueue("");
        text = log.Text();
    }
    size_t lines = 0;
    // Each search starts one past the last hit, so every occurrence is counted once.
    for (size_t at = text.find("CRequest::EnqueueRequest()"); at != std::string::npos;
         at = text.find("CRequest::EnqueueRequest()", at + 1))
        ++lines;
    EXPECT_EQ(2u, lines);
}

// ---- URL parameters ----

TEST_F(RequestQueue, UrlParametersStayParametersOfTheOneUrl) {
    CComBSTR key;
    // A string parameter is percent-encoded and added after "&". The space, quote, #, <, >, ' and
    // tab become %20, %22, %23, %3C, %3E, %27 and %09. = and & stay as they are, so a and c remain
    // parameters of the one URL.
    ASSERT_EQ(S_OK, request->EnqueueTextRequest(CComBSTR(L"2TRG001 text"), CComVariant(L"a=1 b&c=\"x\"#<y>'\t"), &key));
    ExpectRequestPageOpened(key, "&a=1%20b&c=%22x%22%23%3Cy%3E%27%09");
    // A non-string VARIANT, here the number 42, adds no parameters.
    ASSERT_EQ(S_OK, request->EnqueueTextRequest(CComBSTR(L"2TRG001 text"), CComVariant(42L), &key.m_str));
    ExpectRequestPageOpened(key);
}

// ---- texts ----

TEST_F(RequestQueue, TextRequestsRefuseEmptyTextAndNul) {
    CComBSTR key;
    // An empty text, a null text and a 5-character text with a NUL in the middle are all refused.
    EXPECT_EQ(E_INVALIDARG, request->EnqueueTextRequest(CComBSTR(L""), CComVariant(), &key));
    EXPECT_EQ(E_INVALIDARG, request->EnqueueTextRequest(nullptr, CComVariant(), &key));
    EXPECT_EQ(E_INVALIDARG, request->EnqueueTextRequest(CComBSTR(5, L"ab\0cd"), CComVariant(), &key));
    // A null out-pointer gives E_POINTER. None of these calls writes a file.
    EXPECT_EQ(E_POINTER, request->EnqueueTextRequest(CComBSTR(L"x"), CComVariant(), nullptr));
    EXPECT_TRUE(Names(exportDir).empty());
}

// The key file's clear bytes, unprotected as the page's RequestContent does.
std::string ClearBytes(const std::string& path) {
    std::string blob = ReadFile(path);
    DATA_BLOB in = {static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(&blob[0])}, out = {};
    // DPAPI's unprotect is called with UI forbidden; a failure gives "".
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return "";
    std::string clear(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The output buffer is DPAPI's and must be released with LocalFree.
    LocalFree(out.pbData);
    return clear;
}

TEST_F(RequestQueue, AKeyFileIsUtf8OnlyWhenTheCodePageCannotHoldItsText) {
    // The first text fits the code page. The second has Greek and Chinese characters, which do
    // not.
    const std::wstring texts[] = {L"2TRG001 Caf\u00e9", L"2TRG001 \u03a9\u4e2d Caf\u00e9"};
    for (const std::wstring& text : texts) {
        CComBSTR key;
        ASSERT_EQ(S_OK, request->EnqueueTextRequest(CComBSTR(text.c_str()), CComVariant(), &key));
        TakeBrowserRecord();
        EXPECT_EQ(Utf8(text), Utf8(Al3Payload(Content(key))));
        const std::string clear = ClearBytes(Path(Utf8(std::wstring(key.m_str, key.Length()))));
        // The first key file starts with "<xml>" in 5 bytes. The second starts with the 3-byte
        // UTF-8 mark and then "<xml>", 8 bytes in all.
        EXPECT_EQ(&text == &texts[0] ? "<xml>" : "\xEF\xBB\xBF<xml>", clear.substr(0, &text == &texts[0] ? 5 : 8));
    }
    // No temporary file is left behind after a key file is written.
    EXPECT_TRUE(Names(exportDir, "*.tmp").empty());
}

// ---- keys ----

TEST_F(RequestQueue, OnlyAKeyBaseNamesAKeyFile) {
    CComBSTR key;
    ASSERT_EQ(S_OK, request->EnqueueTextRequest(CComBSTR(L"<ACORD/>"), CComVariant(), &key));
    TakeBrowserRecord();
    const std::wstring full(key.m_str, key.Length());
    const std::wstring base = Base(key);
    // Refused names: the full key with its suffix, a partial suffix, the empty string, a parent
    // path, the base without its letter, the wrong letter Z, and a path after the base.
    for (const std::wstring& bad : {full, base + L".nr", std::wstring(L""), L"..\\" + base, base.substr(1),
                                    L"Z" + base.substr(1), base + L"\\..\\" + base}) {
        CComBSTR content;
        EXPECT_EQ(E_INVALIDARG, request->RequestContent(CComBSTR(static_cast<int>(bad.size()), bad.data()), &content))
            << Utf8(bad);
        EXPECT_EQ(E_INVALIDARG, request->RequestComplete(CComBSTR(static_cast<int>(bad.size()), bad.data()))) << Utf8(bad);
    }
    // None of the refused calls touched the real key file.
    EXPECT_TRUE(Exists(Path(Utf8(full))));
    const std::wstring missing = L"X00000000-0000-0000-0000-000000000000";
    CComBSTR content;
    // A well-formed base with no file behind it cannot be read, yet completing it succeeds.
    EXPECT_EQ(E_FAIL, request->RequestContent(CComBSTR(missing.c_str()), &content));
    EXPECT_EQ(S_OK, request->RequestComplete(CComBSTR(missing.c_str())));
    // A null out-pointer is refused even for a real base.
    EXPECT_EQ(E_POINTER, request->RequestContent(CComBSTR(base.c_str()), nullptr));
    // Completing the real base deletes its key file.
    EXPECT_EQ(S_OK, request->RequestComplete(CComBSTR(base.c_str())));
    EXPECT_FALSE(Exists(Path(Utf8(full))));
}

// ---- DPAPI failure ----

class RequestWithoutDpapi : public CRequest {
protected:
    // Protect fails with NTE_BAD_KEYSET as the last error, as when DPAPI cannot protect the bytes.
    bool Protect(const std::string&, std::string*) override {
        SetLastError(static_cast<DWORD>(NTE_BAD_KEYSET));
        return false;
    }
};

TEST_F(RequestQueue, WhenProtectionFailsNoKeyFileIsWritten) {
    CComPtr<IRequest> failing = Make<RequestWithoutDpapi, IRequest>();
    CComBSTR key;
    // Without protection a text request fails, returns no key and writes nothing.
    EXPECT_EQ(E_FAIL, failing->EnqueueTextRequest(CComBSTR(L"2TRG001 secret"), CComVariant(), &key));
    EXPECT_EQ(nullptr, key.m_str);
    EXPECT_TRUE(Names(exportDir).empty());

    ASSERT_TRUE(WriteFile(Path("DOV1.al3"), "2TRG001 secret"));
    // A poll still answers S_OK with an empty key. The export is set aside whole, and no browser
    // is started.
    EXPECT_EQ(S_OK, failing->EnqueueRequest(CComBSTR(L""), CComVariant(), &key));
    EXPECT_EQ(0u, key.Length());
    EXPECT_EQ(std::vector<std::string>{"Failed-DOV1.al3.fail"}, Names(exportDir));
    EXPECT_EQ("2TRG001 secret", ReadFile(Path("Failed-DOV1.al3.fail")));
    EXPECT_TRUE(TakeBrowserRecord(300).first.empty());
}

// ---- book rolls ----

std::string PercentEncoded(const std::string& utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        // Letters, digits and - . _ ~ pass unchanged; every other byte becomes %XX in upper case.
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Four characters hold the %, two hex digits and the terminator.
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

TEST_F(RequestQueue, ABookRollExportIsMovedAsideAndItsPageOpened) {
    // substr(5) drops "https", so the configured server is the stub's address with http in place
    // of https.
    user.SetString("BookRollServer", "http" + stub.HttpsUrl().substr(5));
    ASSERT_TRUE(WriteFile(Path("DOVBookRoll.al3"), "book roll bytes"));
    ASSERT_TRUE(WriteFile(Path("DOV1.al3"), "2TRG001 waits"));
    // With a book roll present, the poll returns the moved file's path instead of a key. DOV1.al3
    // waits for a later call.
    CComBSTR target = Enqueue("");
    const std::string moved = Utf8(std::wstring(target.m_str, target.Length()));
    // The move keeps the book roll in the export folder under a name that starts with ABR and ends
    // with ".tmp.enc", and its bytes are unchanged.
    EXPECT_EQ(0u, moved.find(exportDir + "\\ABR"));
    EXPECT_EQ(".tmp.enc", moved.substr(moved.size() - 8));
    EXPECT_EQ("book roll bytes", ReadFile(moved));
    EXPECT_FALSE(Exists(Path("DOVBookRoll.al3")));
    EXPECT_TRUE(Exists(Path("DOV1.al3")));
    auto record = TakeBrowserRecord();
    // The page URL takes the percent-encoded moved path and productcode=A.
    EXPECT_EQ(stub.HttpsUrl() + "/BookRoll/?path=" + PercentEncoded(moved) + "&productcode=A", record.first);
    EXPECT_EQ("status: 200", record.second);
}

TEST_F(RequestQueue, ABookRollThatCannotMoveStaysAndPollingPassesItBy) {
    ASSERT_TRUE(WriteFile(Path("DOVBookRoll.al3"), "book roll bytes"));
    // Share mode 0 keeps the book roll from being moved while the handle is open.
    HANDLE holder = CreateFileA(Path("DOVBookRoll.al3").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    ASSERT_TRUE(WriteFile(Path("DOV1.al3"), "2TRG001 next"));
    // The held book roll is passed over and DOV1.al3 is queued, so the key starts with L.
    CComBSTR key = Enqueue("");
    EXPECT_EQ(L'L', key.Length() ? key[0] : L'?');
    TakeBrowserRecord();
    // Naming the held book roll directly gives an empty result.
    EXPECT_EQ(0u, Enqueue(Path("DOVBookRoll.al3")).Length());
    CloseHandle(holder);
    EXPECT_EQ("book roll bytes", ReadFile(Path("DOVBookRoll.al3")));
    // The book roll was not set aside, and after release it still holds its bytes.
    EXPECT_TRUE(Names(exportDir, "Failed-*").empty());
}

TEST_F(RequestQueue, ProductEsBookRollComesFromTheDriveRoot) {
    user.SetString("DOVProduct", "E");
    user.SetString("BookRollServer", stub.HttpsUrl());
    // The export folder is read again after DOVProduct changes. It is then created, because the
    // moved file is expected inside it.
    RzUtilsRefreshExportDir();
    CStringA rz;
    RzUtilsGetExportDir(&rz, true);
    CreateDirectoryA(rz, nullptr);
    // For product E the book roll is taken from the root of drive c:.
    ASSERT_TRUE(WriteFile("c:\\DOVBookRoll.al3", "root book roll"));
    CComBSTR target = Enqueue("");
    const std::string moved = Utf8(std::wstring(target.m_str, target.Length()));
    EXPECT_EQ(0u, moved.find(rz.GetString())) << moved;
    EXPECT_EQ("root book roll", ReadFile(moved));
    EXPECT_FALSE(Exists("c:\\DOVBookRoll.al3"));
    // The page URL carries productcode=E.
    EXPECT_NE(std::string::npos, TakeBrowserRecord().first.find("&productcode=E"));
    // Both files are outside the test's export folder, so the test deletes them itself.
    DeleteFileA(moved.c_str());
    DeleteFileA("c:\\DOVBookRoll.al3");
}

}  // namespace
