// The record-level methods over a real store file in a scratch folder.
#include <gtest/gtest.h>

#include <string>

#include "CredentialRecords.h"
#include "StoreTestSupport.h"
#include "TestStore.h"

using storetest::Contents;
using storetest::ScratchFolder;
using storetest::TestStore;

namespace {

const bool kLogsToScratchFile = storetest::LogToScratchFile();

enum class Op { Insert, Replace, Write, Delete, Lookup };

// One table row: the records inserted first through TestStore::Insert, one call with its key,
// value and length, the status it must report, and every stored record afterwards as
// TestStore::Stored lists them.
struct RecordCase {
    const char* name;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> before;
    Op op;
    const wchar_t* key;
    const wchar_t* value;  // written, or expected from a lookup (nullptr: left untouched)
    // The value length passed to insert, replace and write. The rows show a length of 3 for
    // "abcdef" stores "abc", a length of 10 for "abc" stores all of it, and 0 stores an empty
    // value.
    long length;
    long status;
    Contents after;  // Name and value of every record afterwards
};

// With length 600, this value makes replace and write report -1, and the old record stays.
const std::wstring kTooLong(600, L'x');  // beyond the 512 characters of a record buffer
// One character past kDefaultKeyLength. Skipping its first character with c_str() + 1 gives a key
// of exactly kDefaultKeyLength, which the last row uses.
const std::wstring kLongerThanTheKeyLength(kDefaultKeyLength + 1, L'k');

class RecordCases : public ::testing::TestWithParam<RecordCase> {};

// Each row runs in a fresh TestStore; the store must open and every seed record must insert with
// status 0 before the call under test runs.
TEST_P(RecordCases, StatusAndStoredRecords) {
    const RecordCase& c = GetParam();
    TestStore t;
    ASSERT_EQ(0, t.Open());
    for (const auto& record : c.before) ASSERT_EQ(0, t.Insert(record.first, record.second));

    CComBSTR key(c.key), value(c.value);
    // Preset to a value no row expects, so a call that never writes the status fails the status
    // check.
    long status = 12345;
    switch (c.op) {
        case Op::Insert:
            EXPECT_EQ(S_OK, t.records.PrivInsertRecord(key, value, c.length, &status));
            break;
        case Op::Replace:
            EXPECT_EQ(S_OK, t.records.PrivReplaceRecord(key, value, c.length, &status));
            break;
        case Op::Write:
            EXPECT_EQ(S_OK, t.records.WriteRecord(key, value, c.length, &status));
            break;
        case Op::Delete:
            EXPECT_EQ(S_OK, t.records.PrivDeleteRecord(key, &status));
            break;
        case Op::Lookup: {
            // found starts as the sentinel's own pointer. A lookup that finds nothing must leave
            // that pointer in place. A lookup that finds something hands back a new string, which
            // the test frees.
            CComBSTR sentinel(L"untouched");
            BSTR found = sentinel;
            EXPECT_EQ(S_OK, t.records.PrivLookupRecord(key, &found, &status));
            if (c.value) {
                EXPECT_STREQ(c.value, found);
                SysFreeString(found);
            } else {
                EXPECT_EQ(sentinel.m_str, found) << "a lookup that finds nothing leaves the value alone";
            }
            break;
        }
    }
    // Both the status and the whole store are checked after every operation, so a refused or
    // failed call must leave the stored records unchanged.
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.after, t.Stored());
}

const long kNotFound = kRecordNotFoundStatus;

// The rows pin down the key rules. Surrounding blanks and case are ignored when matching: " Abc "
// is found by "ABC". A replacing key's spelling becomes the record's name: " ONE" lists as "ONE".
// A blank-only key, or one longer than kDefaultKeyLength, is refused with -1. Deleting a missing
// key reports 1, while a missing lookup or replace reports kRecordNotFoundStatus.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordCases,
    ::testing::Values(
        RecordCase{"BlanksAndCaseNameOneRecord", {{L" Abc ", L"v1"}}, Op::Lookup, L"ABC", L"v1", 0, 0, {{"Abc", "v1"}}},
        RecordCase{"InsertingAnExistingKey", {{L" Abc ", L"v1"}}, Op::Insert, L"abc", L"v2", 2, -1, {{"Abc", "v1"}}},
        RecordCase{"ReplacingAMissingKey", {{L"one", L"v1"}}, Op::Replace, L"two", L"v2", 2, kNotFound, {{"one", "v1"}}},
        RecordCase{"ReplacingAnExistingKey", {{L"one", L"v1"}}, Op::Replace, L" ONE", L"v2", 2, 0, {{"ONE", "v2"}}},
        RecordCase{"AReplacementThatCannotBeWrittenKeepsTheOldRecord", {{L"one", L"v1"}}, Op::Replace, L"one",
                   kTooLong.c_str(), 600, -1, {{"one", "v1"}}},
        RecordCase{"WritingAMissingKeyInserts", {{L"one", L"v1"}}, Op::Write, L"two", L"v2", 2, 0,
                   {{"one", "v1"}, {"two", "v2"}}},
        RecordCase{"WritingAnExistingKeyReplaces", {{L"one", L"v1"}}, Op::Write, L"One ", L"v2", 2, 0, {{"One", "v2"}}},
        RecordCase{"AWriteThatCannotBeWrittenKeepsTheOldRecord", {{L"one", L"v1"}}, Op::Write, L"one",
                   kTooLong.c_str(), 600, -1, {{"one", "v1"}}},
        RecordCase{"DeletingAMissingKey", {{L"one", L"v1"}}, Op::Delete, L"two", nullptr, 0, 1, {{"one", "v1"}}},
        RecordCase{"DeletingByBlanksAndCase", {{L"one", L"v1"}, {L"two", L"v2"}}, Op::Delete, L" ONE ", nullptr, 0, 0,
                   {{"two", "v2"}}},
        RecordCase{"LookupWithAMissingKey", {{L"one", L"v1"}}, Op::Lookup, L"two", nullptr, 0, kNotFound, {{"one", "v1"}}},
        RecordCase{"LookupInAnEmptyStore", {}, Op::Lookup, L"one", nullptr, 0, kNotFound, {}},
        RecordCase{"ValueLengthBeyondTheValueStoresAllOfIt", {}, Op::Insert, L"k", L"abc", 10, 0, {{"k", "abc"}}},
        RecordCase{"ValueLengthCutsTheValue", {}, Op::Insert, L"k", L"abcdef", 3, 0, {{"k", "abc"}}},
        RecordCase{"ValueLengthZeroStoresThePaddedKeyAlone", {}, Op::Insert, L"k", L"abc", 0, 0, {{"k", ""}}},
        RecordCase{"AnEmptyKeyIsRefused", {}, Op::Insert, L"   ", L"v", 1, -1, {}},
        RecordCase{"AKeyLongerThanTheKeyLengthIsRefused", {}, Op::Insert, kLongerThanTheKeyLength.c_str(), L"v", 1,
                   -1, {}},
        RecordCase{"AKeyAsLongAsTheKeyLengthIsStored", {}, Op::Insert, kLongerThanTheKeyLength.c_str() + 1, L"v", 1, 0,
                   {{std::string(kDefaultKeyLength, 'k'), "v"}}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// A successful lookup also sets CurrentKey to the key part of the found record. The leading blank
// of " Abc " is kept and only the trailing padding goes, so CurrentKey shows the key as inserted,
// not as searched.
TEST(CredentialRecords, ALookupFindsTheKeyPartAsTheCurrentKey) {
    TestStore t;
    ASSERT_EQ(0, t.Open());
    ASSERT_EQ(0, t.Insert(L" Abc ", L"value"));
    CComBSTR value;
    long status = -7;
    ASSERT_EQ(S_OK, t.records.PrivLookupRecord(CComBSTR(L"abc"), &value, &status));
    EXPECT_EQ(0, status);
    EXPECT_STREQ(L"value", value);
    EXPECT_STREQ(" Abc", t.records.CurrentKey()) << "the key as written, trailing padding removed";
}

// No Open is made here; a null value or status pointer must still give E_POINTER.
TEST(CredentialRecords, NullOutPointersOfALookup) {
    TestStore t;
    BSTR value = nullptr;
    long status = 0;
    CComBSTR key(L"k");
    EXPECT_EQ(E_POINTER, t.records.PrivLookupRecord(key, nullptr, &status));
    EXPECT_EQ(E_POINTER, t.records.PrivLookupRecord(key, &value, nullptr));
}

// With no Open, a lookup reports kRecordNotFoundStatus and leaves the value pointer alone, an
// insert reports -1, and a delete reports 1. None of them may create the database or any other
// file in the scratch folder.
TEST(CredentialRecords, WithoutAFileNothingIsCreated) {
    TestStore t;
    CComBSTR value(L"untouched");
    BSTR out = value;
    long status = 0;
    EXPECT_EQ(S_OK, t.records.PrivLookupRecord(CComBSTR(L"k"), &out, &status));
    EXPECT_EQ(kRecordNotFoundStatus, status);
    EXPECT_EQ(value.m_str, out);
    EXPECT_EQ(-1, t.Insert(L"k", L"v"));
    long deleted = 0;
    t.records.PrivDeleteRecord(CComBSTR(L"k"), &deleted);
    EXPECT_EQ(1, deleted);
    EXPECT_FALSE(storetest::FileExists(t.folder.Database()));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(t.folder.File("*.*").c_str(), &found);
    int entries = 0;
    // Everything the search lists except the "." and ".." entries counts; a failed search leaves
    // the count at 0.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, "..")) ++entries;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(0, entries) << "the folder stays empty";
}

// OpenSSODB with an empty path creates the file at the folder's default path. A separate ESE
// instance then checks the result: table SSODB, a Name column of 512 bytes and a tagged XMLBlob
// column of 1024, both long text in code page 1200 (UTF-16), and an index named NameIDX.
TEST(CredentialRecords, OpenCreatesTheFileWithItsSchema) {
    TestStore t;
    CStringA path;
    ASSERT_EQ(0, t.records.OpenSSODB('A', &path));
    EXPECT_STREQ(CStringA(t.folder.Database().c_str()), path) << "an empty database path becomes the default";
    ASSERT_TRUE(storetest::FileExists(t.folder.Database()));

    // Read the schema with the engine directly.
    PFN_JetCreateInstance create = reinterpret_cast<PFN_JetCreateInstance>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ESENT.DLL"), "JetCreateInstance")));
    ASSERT_NE(nullptr, create);
    JET_INSTANCE instance = 0;
    ASSERT_EQ(JET_errSuccess, create(&instance, "schema-check"));
    ASSERT_EQ(JET_errSuccess, JetInit(&instance));
    JET_SESID sesid = 0;
    ASSERT_EQ(JET_errSuccess, JetBeginSession(instance, &sesid, nullptr, nullptr));
    ASSERT_EQ(JET_errSuccess, JetAttachDatabase(sesid, t.folder.Database().c_str(), 0));
    JET_DBID dbid = 0;
    ASSERT_EQ(JET_errSuccess, JetOpenDatabase(sesid, t.folder.Database().c_str(), nullptr, &dbid, 0));
    struct Expected {
        const char* column;
        unsigned long cbMax;
        JET_GRBIT grbit;
    } expected[] = {{"Name", 512, 0}, {"XMLBlob", 1024, JET_bitColumnTagged}};
    for (const Expected& e : expected) {
        JET_COLUMNDEF definition = {};
        definition.cbStruct = sizeof definition;
        ASSERT_EQ(JET_errSuccess,
                  JetGetColumnInfo(sesid, dbid, "SSODB", e.column, &definition, sizeof definition, JET_ColInfo));
        EXPECT_EQ(unsigned(JET_coltypLongText), definition.coltyp) << e.column;
        EXPECT_EQ(e.cbMax, definition.cbMax) << e.column;
        EXPECT_EQ(1200, definition.cp) << e.column;
        // Only the tagged bit is compared, so other flags ESE sets on the column do not matter.
        EXPECT_EQ(e.grbit, definition.grbit & JET_bitColumnTagged) << e.column;
    }
    JET_TABLEID table = 0;
    ASSERT_EQ(JET_errSuccess, JetOpenTable(sesid, dbid, "SSODB", nullptr, 0, 0, &table));
    EXPECT_EQ(JET_errSuccess, JetSetCurrentIndex(sesid, table, "NameIDX"));
    JetTerm(instance);
}

// CountRecords is called with the store locked and then opened. The test releases them in the
// reverse order afterwards. Counting also empties CurrentKey, which was set to a non-empty value
// beforehand.
TEST(CredentialRecords, CountRecordsCountsAndEmptiesTheCurrentKey) {
    TestStore t;
    ASSERT_EQ(0, t.Open());
    for (const wchar_t* key : {L"a", L"b", L"c"}) ASSERT_EQ(0, t.Insert(key, L"v"));
    t.records.SetCurrentKey("something");
    t.store.Lock();
    ASSERT_EQ(0, t.store.Open());
    EXPECT_EQ(3, t.records.CountRecords());
    t.store.Close();
    t.store.Unlock();
    EXPECT_TRUE(t.records.CurrentKey().IsEmpty());
}

// Only 1 to 256 are accepted. Any other length is refused and leaves KeyLength at
// kDefaultKeyLength. Each case uses a fresh object, so a refusal is checked against the default
// and not against an earlier length.
TEST(CredentialRecords, KeyLengthsTheStoreCanSplitAt) {
    struct {
        long length;
        bool accepted;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {32, true}, {64, true}, {256, true}, {257, false}, {100000, false}};
    for (const auto& c : cases) {
        CredentialRecords records;
        EXPECT_EQ(c.accepted, records.SetKeyLength(c.length)) << c.length;
        EXPECT_EQ(c.accepted ? c.length : kDefaultKeyLength, records.KeyLength()) << c.length;
    }
}

// With key length 8, the stored buffer splits after 8 characters. Read back with 8, it gives
// "site" as the name and the rest, blanks included, as the value. A lookup by "SITE" must return
// that value unchanged.
TEST(CredentialRecords, ARecordBufferIsSplitAtTheObjectsKeyLength) {
    TestStore t;
    ASSERT_TRUE(t.records.SetKeyLength(8));
    ASSERT_EQ(0, t.Open());
    ASSERT_EQ(0, t.Insert(L"site", L"1 u2 pw0 0 "));
    EXPECT_EQ((Contents{{"site", "1 u2 pw0 0 "}}), storetest::ReadContents(t.store, 8));
    CComBSTR value;
    long status = -7;
    t.records.PrivLookupRecord(CComBSTR(L"SITE"), &value, &status);
    EXPECT_EQ(0, status);
    EXPECT_STREQ(L"1 u2 pw0 0 ", value) << "blanks inside the value are kept";
}

}  // namespace
