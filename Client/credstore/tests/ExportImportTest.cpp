// The XML export and import of the credential records, on the object made in this process (the
// program is built from CorvCli.dll's objects) over the profile's store, put aside per test: the
// export file byte for byte, the round trip through every encoding of the file, the import's
// rules and bad input, the carrier list of the server-backed mode, and the refusal without a login.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CEFS.h"
#include "EFSTestSupport.h"
#include "LoginTestData.h"
#include "ServiceStubClient.h"

namespace {

using efstest::LastError;
using logintest::kLoginA;

struct Site {
    std::wstring key, userName, password, pin, comment;
};

// The two sites of every test: escapes, blanks around values, a character beyond ASCII and a
// carriage return.
const Site kAlpha = {L"Alpha", L"u1", L"p&w<d>", L"", L"c \u00e9"};
const Site kBravo = {L"B&Co", L" lead", L"tail ", L"42", L"two\r\nlines"};

const char kExportedDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SSODB>"
    "    <SSOEntry>\r\n"
    "        <Carrier>Alpha</Carrier>\r\n"
    "        <Name>u1</Name>\r\n"
    "        <Pwd>p&amp;w&lt;d&gt;</Pwd>\r\n"
    "        <PIN></PIN>\r\n"
    "        <Cmnt>c \xC3\xA9</Cmnt>\r\n"
    "        <Type></Type>\r\n"
    "    </SSOEntry>"
    "    <SSOEntry>\r\n"
    "        <Carrier>B&amp;Co</Carrier>\r\n"
    "        <Name> lead</Name>\r\n"
    "        <Pwd>tail </Pwd>\r\n"
    "        <PIN>42</PIN>\r\n"
    "        <Cmnt>two&#13;\nlines</Cmnt>\r\n"
    "        <Type></Type>\r\n"
    "    </SSOEntry>"
    "</SSODB>";

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Widen(const std::string& utf8) {
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], static_cast<int>(wide.size()));
    return wide;
}

std::string Utf16Bytes(const std::wstring& text, bool bigEndian, bool mark) {
    std::string bytes;
    if (mark) bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t c : text) {
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>((c >> 8) & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::string Narrow(BSTR text) { return efstest::Narrow(text); }

class ExportImport : public efstest::EFSTest {
protected:
    void SetUp() override {
        user.SetString("SSOOption", "A");
        ASSERT_EQ(S_OK, CComObject<CEFS>::CreateInstance(&object));
        object->AddRef();
        efs = object;
        priv = static_cast<IEFSPriv*>(object);
        ASSERT_EQ(S_OK, efs->SSOCreateDB(CComBSTR(kLoginA.userName), CComBSTR(kLoginA.password), nullptr));
        ASSERT_EQ(S_OK, efs->SSOLogin(CComBSTR(kLoginA.userName), CComBSTR(kLoginA.password), &session));
        ASSERT_NE(0, session);

        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + efstest::UniqueKey(L"export");
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        file = folder + L"\\sso.xml";
    }
    void TearDown() override {
        priv.Release();
        efs.Release();
        if (object) object->Release();
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring path = folder + L"\\" + found.cFileName;
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(path.c_str());
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

    void WriteSite(const Site& site) {
        long status = -1;
        ASSERT_EQ(S_OK, efs->SSOWriteSiteInfo(CComBSTR(site.key.c_str()), CComBSTR(site.userName.c_str()),
                                              CComBSTR(site.password.c_str()), CComBSTR(site.password.c_str()),
                                              CComBSTR(site.pin.c_str()), CComBSTR(site.comment.c_str()), &status));
        ASSERT_EQ(0, status);
    }

    // The site as the getters read it; no key at all when it is not found.
    Site ReadSite(const std::wstring& key) {
        long handle = 0;
        EXPECT_EQ(S_OK, efs->SSOGetSiteHandle(session, CComBSTR(key.c_str()), &handle));
        if (!handle) return Site{};
        CComBSTR texts[4];
        efs->SSOGetUserName(session, handle, &texts[0]);
        efs->SSOGetPassword(session, handle, &texts[1]);
        efs->SSOGetPIN(session, handle, &texts[2]);
        efs->SSOGetComment(session, handle, &texts[3]);
        auto text = [](const CComBSTR& b) { return std::wstring(b.m_str ? b.m_str : L"", b.Length()); };
        return Site{key, text(texts[0]), text(texts[1]), text(texts[2]), text(texts[3])};
    }

    void ExpectSite(const Site& expected) {
        const Site read = ReadSite(expected.key);
        EXPECT_EQ(expected.key, read.key);
        EXPECT_EQ(expected.userName, read.userName) << CStringA(expected.key.c_str()).GetString();
        EXPECT_EQ(expected.password, read.password) << CStringA(expected.key.c_str()).GetString();
        EXPECT_EQ(expected.pin, read.pin) << CStringA(expected.key.c_str()).GetString();
        EXPECT_EQ(expected.comment, read.comment) << CStringA(expected.key.c_str()).GetString();
    }

    bool Stored(const wchar_t* key) {
        CComBSTR value;
        long status = -1;
        priv->PrivLookupRecord(CComBSTR(key), &value, &status);
        return status == 0;
    }

    void DeleteSites() {
        for (const Site* site : {&kAlpha, &kBravo}) {
            long status = -1;
            priv->PrivDeleteRecord(CComBSTR(site->key.c_str()), &status);
            ASSERT_FALSE(Stored(site->key.c_str()));
        }
    }

    HRESULT ImportText(const wchar_t* text, std::string* error = nullptr, CStringA* carrierList = nullptr) {
        CComBSTR errorText;
        HRESULT hr = object->ImportSSODB(CComBSTR(text), &errorText, carrierList);
        if (error) *error = Narrow(errorText);
        return hr;
    }

    efstest::ProductStoreAside m_store;
    CComObject<CEFS>* object = nullptr;
    CComPtr<IEFS> efs;
    CComPtr<IEFSPriv> priv;
    long session = 0;
    std::wstring folder, file;
};

// The file: byte-order mark, the document, CR LF; the text: the document alone. The login's own
// records and the sample key never appear.
TEST_F(ExportImport, ExportWritesTheDocumentByteForByte) {
    WriteSite(kAlpha);
    WriteSite(kBravo);
    long status = -1;
    ASSERT_EQ(S_OK, priv->PrivInsertRecord(CComBSTR(L"!@SampleInvalidSiteKey"), CComBSTR(L"1 u1 p0 0 "), 100, &status));
    ASSERT_EQ(0, status);

    ASSERT_EQ(S_OK, priv->PrivExportSSODBToFile(CComBSTR(file.c_str())));
    EXPECT_EQ(std::string("\xEF\xBB\xBF") + kExportedDocument + "\r\n", ReadBytes(file));

    CComBSTR text;
    ASSERT_EQ(S_OK, priv->PrivExportSSODBText(&text));
    EXPECT_EQ(Widen(kExportedDocument), std::wstring(text.m_str, text.Length()));
}

// A record that cannot be deciphered, or holds a character XML cannot carry, is left out (and
// said so by S_FALSE); the others are exported.
TEST_F(ExportImport, ExportLeavesOutWhatItCannotWrite) {
    WriteSite(kAlpha);
    WriteSite(Site{L"Control", L"bell\a", L"pw", L"", L""});
    long status = -1;
    ASSERT_EQ(S_OK, priv->PrivInsertRecord(CComBSTR(L"Garbled"), CComBSTR(L"4 zzzz0 0 0 "), 100, &status));
    ASSERT_EQ(S_OK, priv->PrivInsertRecord(CComBSTR(L"Truncated"), CComBSTR(L"40 abc"), 100, &status));

    ASSERT_EQ(S_FALSE, priv->PrivExportSSODBToFile(CComBSTR(file.c_str())));
    const std::string bytes = ReadBytes(file);
    EXPECT_NE(std::string::npos, bytes.find("<Carrier>Alpha</Carrier>"));
    for (const char* key : {"Control", "Garbled", "Truncated", "bell", "Check Error Code"})
        EXPECT_EQ(std::string::npos, bytes.find(key)) << key;
}

// What the export wrote, the import stores again, from the file in any of its encodings.
TEST_F(ExportImport, RoundTripInEveryEncoding) {
    WriteSite(kAlpha);
    WriteSite(kBravo);
    ASSERT_EQ(S_OK, priv->PrivExportSSODBToFile(CComBSTR(file.c_str())));
    const std::string exported = ReadBytes(file);
    const std::wstring document = Widen(exported.substr(3));
    const struct {
        const char* name;
        std::string bytes;
    } encodings[] = {
        {"UTF-8 with mark", exported},
        {"UTF-8", exported.substr(3)},
        {"UTF-16LE with mark", Utf16Bytes(document, false, true)},
        {"UTF-16BE with mark", Utf16Bytes(document, true, true)},
        {"UTF-16LE", Utf16Bytes(document, false, false)},
    };
    const std::wstring source = folder + L"\\import.xml";
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        DeleteSites();
        WriteBytes(source, encoding.bytes);
        CComBSTR error;
        ASSERT_EQ(S_OK, priv->PrivImportSSODBFromFile(CComBSTR(source.c_str()), &error));
        EXPECT_EQ(0u, error.Length());
        ExpectSite(kAlpha);
        ExpectSite(kBravo);
    }
    // And the store exports the same document again.
    ASSERT_EQ(S_OK, priv->PrivExportSSODBToFile(CComBSTR(file.c_str())));
    EXPECT_EQ(exported, ReadBytes(file));
}

// Entries anywhere in any document; children by exact name, the first of two; an empty Carrier or
// a lower-case one skipped; the reserved keys and keys too long for the store left out and named
// in the error text without their values; the later of two entries of one key wins.
TEST_F(ExportImport, ImportRules) {
    const std::wstring tooLong(65, L'k');
    const std::wstring document =
        L"<root><group><SSOEntry><Carrier>Only</Carrier></SSOEntry></group>"
        L"<SSOEntry><carrier>lower</carrier><Name>x</Name></SSOEntry>"
        L"<SSOEntry><Carrier></Carrier><Name>nobody</Name></SSOEntry>"
        L"<SSOEntry><Type>t</Type><Carrier>Dup</Carrier><Name>first</Name><Name>second</Name><Pwd>pw</Pwd></SSOEntry>"
        L"<SSOEntry><Carrier>ZEPMasterKey</Carrier><Name>evil</Name><Pwd>secret-one</Pwd></SSOEntry>"
        L"<SSOEntry><Carrier> lockoutkey </Carrier><Pwd>secret-two</Pwd></SSOEntry>"
        L"<SSOEntry><Carrier>!@SampleInvalidSiteKey</Carrier><Pwd>secret-three</Pwd></SSOEntry>"
        L"<SSOEntry><Carrier>" + tooLong + L"</Carrier><Pwd>secret-four</Pwd></SSOEntry>"
        L"<SSOEntry><Carrier>Same</Carrier><Pwd>one</Pwd></SSOEntry>"
        L"<SSOEntry><Carrier>Same</Carrier><Pwd>two</Pwd></SSOEntry></root>";
    std::string error;
    EXPECT_EQ(S_FALSE, ImportText(document.c_str(), &error));
    for (const char* key : {"ZEPMasterKey", "lockoutkey", "!@SampleInvalidSiteKey", "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"})
        EXPECT_NE(std::string::npos, error.find(key)) << key;
    EXPECT_EQ(std::string::npos, error.find("secret")) << error;

    ExpectSite(Site{L"Only", L"", L"", L"", L""});
    ExpectSite(Site{L"Dup", L"first", L"pw", L"", L""});
    ExpectSite(Site{L"Same", L"", L"two", L"", L""});
    EXPECT_FALSE(Stored(L"lower"));
    // The master login still opens the store.
    ASSERT_EQ(S_OK, efs->SSOLogOut(session));
    ASSERT_EQ(S_OK, efs->SSOLogin(CComBSTR(kLoginA.userName), CComBSTR(kLoginA.password), &session));
    ASSERT_NE(0, session);
    ExpectSite(Site{L"Same", L"", L"two", L"", L""});
}

// A store that cannot be written keeps none of the sites; the error text names every key and no
// value.
TEST_F(ExportImport, ImportIntoALockedStoreWritesNothing) {
    HANDLE lock = CreateFileA(m_store.path(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    std::string error;
    const HRESULT hr = ImportText(L"<SSODB><SSOEntry><Carrier>First</Carrier><Pwd>secret-one</Pwd></SSOEntry>"
                                  L"<SSOEntry><Carrier>Second</Carrier><Pwd>secret-two</Pwd></SSOEntry></SSODB>",
                                  &error);
    CloseHandle(lock);
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_DB_ERROR), LastError(efs));
    EXPECT_NE(std::string::npos, error.find("First")) << error;
    EXPECT_NE(std::string::npos, error.find("Second")) << error;
    EXPECT_EQ(std::string::npos, error.find("secret")) << error;
    EXPECT_FALSE(Stored(L"First"));
    EXPECT_FALSE(Stored(L"Second"));
}

// A text that does not parse, or declares a document type (here one that names an entity and a
// DTD at the service stand-in), stores nothing and asks nothing of the server.
TEST_F(ExportImport, ImportRefusesBadDocuments) {
    corvtest::ServiceStubClient stub;
    ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
    ASSERT_TRUE(stub.Reset());
    const std::wstring server(Widen(stub.HttpUrl()));
    const std::wstring documents[] = {
        L"<SSODB><SSOEntry><Carrier>Broken</Carrier></SSODB>",
        L"<!DOCTYPE SSODB [<!ENTITY e SYSTEM \"" + server + L"/entity.xml\">]>"
        L"<SSODB><SSOEntry><Carrier>Broken</Carrier><Name>&e;</Name></SSOEntry></SSODB>",
        L"<?xml version=\"1.0\"?><!DOCTYPE SSODB SYSTEM \"" + server + L"/sso.dtd\">"
        L"<SSODB><SSOEntry><Carrier>Broken</Carrier></SSOEntry></SSODB>",
    };
    for (const std::wstring& document : documents) {
        SCOPED_TRACE(CStringA(document.c_str()).GetString());
        std::string error;
        EXPECT_EQ(S_FALSE, ImportText(document.c_str(), &error));
        EXPECT_EQ(0u, error.find("XML Parse Error")) << error;
        // Through the file too, in UTF-16.
        const std::wstring source = folder + L"\\bad.xml";
        WriteBytes(source, Utf16Bytes(document, false, true));
        CComBSTR fileError;
        EXPECT_EQ(S_FALSE, priv->PrivImportSSODBFromFile(CComBSTR(source.c_str()), &fileError));
        EXPECT_FALSE(Stored(L"Broken"));
    }
    EXPECT_EQ(0, stub.Count("/entity.xml"));
    EXPECT_EQ(0, stub.Count("/sso.dtd"));
    EXPECT_EQ(E_INVALIDARG, ImportText(L""));
}

// The file's own failures come back as their HRESULTs; nothing is stored.
TEST_F(ExportImport, ImportFileFailures) {
    const std::wstring large = folder + L"\\large.xml";
    {
        HANDLE out = CreateFileW(large.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, out);
        LARGE_INTEGER size;
        size.QuadPart = 16LL * 1024 * 1024 + 1;
        SetFilePointerEx(out, size, nullptr, FILE_BEGIN);
        SetEndOfFile(out);
        CloseHandle(out);
    }
    const struct {
        std::wstring file;
        HRESULT expected;
    } cases[] = {
        {L"", E_INVALIDARG},
        {folder + L"\\missing.xml", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {folder + L"\\no-folder\\sso.xml", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {folder, E_ACCESSDENIED},
        {large, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CStringA(c.file.c_str()).GetString());
        CComBSTR error;
        EXPECT_EQ(c.expected, priv->PrivImportSSODBFromFile(CComBSTR(c.file.c_str()), &error));
    }
}

// A target the export cannot write fails with its HRESULT and stays as it was; no temporary file
// is left behind.
TEST_F(ExportImport, ExportTargetFailures) {
    WriteSite(kAlpha);
    const std::wstring readOnly = folder + L"\\read-only.xml";
    WriteBytes(readOnly, "keep");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring subfolder = folder + L"\\sub";
    ASSERT_TRUE(CreateDirectoryW(subfolder.c_str(), nullptr));

    EXPECT_EQ(E_INVALIDARG, priv->PrivExportSSODBToFile(CComBSTR(L"")));
    EXPECT_EQ(E_INVALIDARG, priv->PrivExportSSODBToFile(nullptr));
    EXPECT_TRUE(FAILED(priv->PrivExportSSODBToFile(CComBSTR((folder + L"\\no-folder\\sso.xml").c_str()))));
    EXPECT_TRUE(FAILED(priv->PrivExportSSODBToFile(CComBSTR(subfolder.c_str()))));
    EXPECT_TRUE(GetFileAttributesW(subfolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(E_ACCESSDENIED, priv->PrivExportSSODBToFile(CComBSTR(readOnly.c_str())));
    EXPECT_EQ("keep", ReadBytes(readOnly));

    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    std::vector<std::wstring> names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(4u, names.size());  // ".", "..", the read-only file and the folder
}

// Without a session neither export nor import runs: E_ACCESSDENIED and SSOERR_NOT_LOGGED_IN, no
// file, an empty text, nothing stored.
TEST_F(ExportImport, NothingWithoutALogin) {
    WriteSite(kAlpha);
    ASSERT_EQ(S_OK, efs->SSOLogOut(session));

    EXPECT_EQ(E_ACCESSDENIED, priv->PrivExportSSODBToFile(CComBSTR(file.c_str())));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
    EXPECT_FALSE(Exists(file));

    CComBSTR text;
    EXPECT_EQ(E_ACCESSDENIED, priv->PrivExportSSODBText(&text));
    ASSERT_NE(nullptr, text.m_str);
    EXPECT_EQ(0u, text.Length());

    EXPECT_EQ(E_ACCESSDENIED, ImportText(L"<SSODB><SSOEntry><Carrier>Late</Carrier></SSOEntry></SSODB>"));
    EXPECT_EQ(static_cast<unsigned long>(SSOERR_NOT_LOGGED_IN), LastError(efs));
    EXPECT_FALSE(Stored(L"Late"));
    CStringA list("\r\n");
    EXPECT_EQ(E_ACCESSDENIED, ImportText(L"<SSOEntry><Carrier>Late</Carrier></SSOEntry>", nullptr, &list));
    EXPECT_EQ("\r\n", std::string(list.GetString()));
}

// With a carrier list every entry with a Carrier adds one record in document order, in clear
// text; an entry with a line break or NUL in a field is dropped; the store is not touched.
TEST_F(ExportImport, CarrierListRecords) {
    CStringA list("\r\n");
    std::string error;
    EXPECT_EQ(S_FALSE, ImportText(L"<SSODB>"
                                  L"<SSOEntry><Carrier>One</Carrier><Name>u</Name><Pwd>p&amp;w</Pwd><PIN>1</PIN>"
                                  L"<Cmnt>c \u00e9</Cmnt><Type>x</Type></SSOEntry>"
                                  L"<SSOEntry><Carrier>Broken</Carrier><Name>two&#10;lines</Name><Pwd>hidden</Pwd></SSOEntry>"
                                  L"<SSOEntry><carrier>lower</carrier></SSOEntry>"
                                  L"<SSOEntry><Carrier>Two</Carrier></SSOEntry></SSODB>",
                                  &error, &list));
    EXPECT_EQ(std::string("\r\nOne\ru\rp&w\r1\rc \xE9\r\nTwo\r\r\r\r\r\n"), std::string(list.GetString()));
    EXPECT_NE(std::string::npos, error.find("Broken"));
    EXPECT_EQ(std::string::npos, error.find("hidden"));
    EXPECT_FALSE(Stored(L"One"));
}

}  // namespace
