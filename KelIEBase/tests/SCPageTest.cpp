// The page buffer and cursor objects in the test's own process: edits, selections and pastes,
// bounded moves, the cursor pool, handles and what they refuse, files, Base64 files, safety
// options and aggregation.
#include <gtest/gtest.h>
#include <objsafe.h>

#include <limits.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ComApartment.h"
#include "SCCursor.h"
#include "SCPage.h"
#include "TestFolder.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;

const HRESULT kOk = S_OK;

// Creates a page and, given text, puts it in with SetPage; on a new page that text is the whole
// buffer, since SetPage appends. The code is not checked here.
CComPtr<ISCPage> NewPage(const wchar_t* text = nullptr) {
    CComPtr<ISCPage> page;
    EXPECT_EQ(CSCPage::CreateInstance(&page), kOk);
    long code = 1;
    if (text) {
        EXPECT_EQ(page->SetPage(CComBSTR(text), &code), kOk);
    }
    return page;
}

// ObtainCursor hands out an IDispatch bound to one of the page's pool records; the QI gives a null
// pointer if the object lacks ISCCursor.
CComPtr<ISCCursor> Obtain(ISCPage* page) {
    CComPtr<IDispatch> disp;
    EXPECT_EQ(page->ObtainCursor(&disp), kOk);
    return CComQIPtr<ISCCursor>(disp);
}

// A null BSTR from PageBuffer maps to an empty string, so comparisons need no null check.
std::wstring Text(ISCPage* page) {
    CComBSTR text;
    EXPECT_EQ(page->PageBuffer(&text), kOk);
    return text ? std::wstring(text) : std::wstring();
}

// -1 remains only if length does not write its result.
long Length(ISCPage* page) {
    long len = -1;
    EXPECT_EQ(page->length(&len), kOk);
    return len;
}

long PositionOf(ISCCursor* cursor) {
    long index = -1;
    EXPECT_EQ(cursor->Position(&index), kOk);
    return index;
}

// Handle 0 means the cursor object is bound to no pool record.
long HandleOf(ISCCursor* cursor) {
    long handle = 0;
    EXPECT_EQ(cursor->GetCursorHandle(&handle), kOk);
    return handle;
}

long PageHandleOf(ISCPage* page) {
    long handle = 0;
    EXPECT_EQ(page->GetPageHandle(&handle), kOk);
    return handle;
}

// MvAbsolute answers the new position or a negative code (-10 below 0, -11 past the end), so
// equality proves that the move happened.
void MoveTo(ISCCursor* cursor, long position) {
    long index = 0;
    ASSERT_EQ(cursor->MvAbsolute(position, &index), kOk);
    ASSERT_EQ(index, position);
}

// SelCopy takes the text between the cursor and its selection end as they are now; an invalid
// selection gives an empty string.
std::wstring Copy(ISCCursor* cursor) {
    CComBSTR text;
    EXPECT_EQ(cursor->SelCopy(&text), kOk);
    return text ? std::wstring(text) : std::wstring();
}

// EditBuffer answers the copy stored by the last valid SelSet, which an invalid SelSet leaves in
// place.
std::wstring SelectionCopyOf(ISCCursor* cursor) {
    CComBSTR text;
    EXPECT_EQ(cursor->EditBuffer(&text), kOk);
    return text ? std::wstring(text) : std::wstring();
}

// A cursor on a page of its own whose selection copy is the text.
CComPtr<ISCCursor> CursorHolding(CComPtr<ISCPage>& page, const wchar_t* text) {
    // page is an out parameter, so the caller keeps the source page alive; the selection runs from
    // position 0 to the end cursor placed by MvToEOD.
    page = NewPage(text);
    CComPtr<ISCCursor> source = Obtain(page);
    CComPtr<ISCCursor> end = Obtain(page);
    long code = 1;
    end->MvToEOD();
    EXPECT_EQ(source->SelSet(HandleOf(end), &code), kOk);
    EXPECT_EQ(Copy(source), text);
    return source;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Each test gets its own COM apartment on the test thread for the objects it creates.
class SCPageTest : public ::testing::Test {
protected:
    corvtest::Apartment apartment;
};

// Edits at a cursor at `position` whose selection ends at a second cursor at `end` (-1: none).
enum class Edit { Insert, SelCopy, SelReplace, SelDelete, SelPaste };

struct EditCase {
    const char* name;
    const wchar_t* page;
    long position;
    long end;
    Edit edit;
    const wchar_t* text;  // inserted, replacing, or the pasted selection copy
    long result;          // the code, or Insert's count
    const wchar_t* after;
    const wchar_t* copied;  // SelCopy's text
};

// Codes: -15 when no selection end is set, -17 when the end is not after the position; SelCopy has
// no code and answers empty text in those cases. Example "replace": the selection 1..4 of "abcdef"
// is "bcd", and Z in its place gives "aZef". Without an end, SelPaste inserts at the position as
// Insert does.
const EditCase kEdits[] = {
    {"insert inside", L"abcdef", 2, -1, Edit::Insert, L"XY", 2, L"abXYcdef", nullptr},
    {"insert at the end", L"abc", 3, -1, Edit::Insert, L"Z", 1, L"abcZ", nullptr},
    {"insert nothing", L"abc", 1, -1, Edit::Insert, L"", 0, L"abc", nullptr},
    {"copy", L"abcdef", 1, 4, Edit::SelCopy, nullptr, 0, L"abcdef", L"bcd"},
    {"replace", L"abcdef", 1, 4, Edit::SelReplace, L"Z", 0, L"aZef", nullptr},
    {"delete", L"abcdef", 1, 4, Edit::SelDelete, nullptr, 0, L"aef", nullptr},
    {"paste without an end, inside", L"abc", 1, -1, Edit::SelPaste, L"XY", 0, L"aXYc", nullptr},
    {"paste without an end, at the end", L"abc", 3, -1, Edit::SelPaste, L"XY", 0, L"abcXY", nullptr},
    {"paste over a selection", L"abcdef", 2, 4, Edit::SelPaste, L"Q", 0, L"abQef", nullptr},
    {"replace as paste does", L"abcdef", 2, 4, Edit::SelReplace, L"Q", 0, L"abQef", nullptr},
    {"replace, end before", L"abcdef", 3, 1, Edit::SelReplace, L"Z", -17, L"abcdef", nullptr},
    {"paste, end at the position", L"abcdef", 2, 2, Edit::SelPaste, L"Q", -17, L"abcdef", nullptr},
    {"delete, end before", L"abcdef", 4, 0, Edit::SelDelete, nullptr, -17, L"abcdef", nullptr},
    {"copy, end before", L"abcdef", 4, 0, Edit::SelCopy, nullptr, 0, L"abcdef", L""},
    {"replace without an end", L"abcdef", 1, -1, Edit::SelReplace, L"Z", -15, L"abcdef", nullptr},
    {"delete without an end", L"abcdef", 1, -1, Edit::SelDelete, nullptr, -15, L"abcdef", nullptr},
    {"copy without an end", L"abcdef", 1, -1, Edit::SelCopy, nullptr, 0, L"abcdef", L""},
};

TEST_F(SCPageTest, EditsSplicePositionsStay) {
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(c.name);
        CComPtr<ISCPage> page = NewPage(c.page);
        CComPtr<ISCCursor> cursor = Obtain(page);
        CComPtr<ISCCursor> end = Obtain(page);
        MoveTo(cursor, c.position);
        // 99 shows whether SelSet wrote a code.
        long code = 99;
        if (c.end >= 0) {
            MoveTo(end, c.end);
            ASSERT_EQ(cursor->SelSet(HandleOf(end), &code), kOk);
        }
        // Declared outside the switch so that the page holding the paste source lives through
        // SelPaste.
        CComPtr<ISCPage> sourcePage;
        long result = 99;
        CComBSTR copied;
        switch (c.edit) {
        case Edit::Insert:
            ASSERT_EQ(cursor->Insert(CComBSTR(c.text), &result), kOk);
            break;
        case Edit::SelCopy:
            ASSERT_EQ(cursor->SelCopy(&copied), kOk);
            // SelCopy has no code, so 0 stands for success to match the table.
            result = 0;
            break;
        case Edit::SelReplace:
            ASSERT_EQ(cursor->SelReplace(CComBSTR(c.text), &result), kOk);
            break;
        case Edit::SelDelete:
            ASSERT_EQ(cursor->SelDelete(&result), kOk);
            break;
        case Edit::SelPaste: {
            // SelPaste takes the source cursor's handle by pointer.
            long source = HandleOf(CursorHolding(sourcePage, c.text));
            ASSERT_EQ(cursor->SelPaste(&source, &result), kOk);
            break;
        }
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Text(page), c.after);
        // No edit in the table moves a cursor: after "insert inside" the cursor is still at 2
        // although XY now lies there, and after "replace" the end stays at 4 in the shorter
        // "aZef".
        EXPECT_EQ(PositionOf(cursor), c.position);
        if (c.end >= 0) {
            EXPECT_EQ(PositionOf(end), c.end);
        }
        if (c.copied) {
            // Both the returned text and the copy stored by SelSet must match; for "copy, end
            // before" both are empty, since no valid SelSet stored a copy.
            EXPECT_EQ(std::wstring(copied ? copied : L""), c.copied);
            EXPECT_EQ(SelectionCopyOf(cursor), c.copied);
        }
    }
}

TEST_F(SCPageTest, AnInvalidSelectionKeepsTheOldCopyAndItsEnd) {
    CComPtr<ISCPage> page = NewPage(L"abcdef");
    CComPtr<ISCCursor> cursor = Obtain(page), end = Obtain(page);
    MoveTo(cursor, 1);
    MoveTo(end, 3);
    long code = 99;
    ASSERT_EQ(cursor->SelSet(HandleOf(end), &code), kOk);
    // 0 marks a valid selection, and "bc" is stored as its copy.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Copy(cursor), L"bc");

    MoveTo(end, 0);
    ASSERT_EQ(cursor->SelSet(HandleOf(end), &code), kOk);
    // -17: the end at 0 lies before the position 1.
    EXPECT_EQ(code, -17);
    EXPECT_EQ(Copy(cursor), L"");
    EXPECT_EQ(SelectionCopyOf(cursor), L"bc");
    CComBSTR sameCopy;
    // CopyBuffer answers the same stored copy as EditBuffer.
    ASSERT_EQ(cursor->CopyBuffer(&sameCopy), kOk);
    EXPECT_STREQ(sameCopy, L"bc");

    // The end was stored all the same: moving it after the position makes the selection valid.
    MoveTo(end, 6);
    // No new SelSet is made: SelCopy reads the end record's current position, 6, and gives
    // "bcdef".
    EXPECT_EQ(Copy(cursor), L"bcdef");
    // After SelEnd the cursor has no selection end, so the SelDelete after it answers -15.
    ASSERT_EQ(cursor->SelEnd(), kOk);
    ASSERT_EQ(cursor->SelDelete(&code), kOk);
    EXPECT_EQ(code, -15);
}

TEST_F(SCPageTest, AShortenedBufferLeavesPositionsBehindAndTextIsThenAppended) {
    CComPtr<ISCPage> page = NewPage(L"abcdef");
    CComPtr<ISCCursor> behind = Obtain(page), start = Obtain(page), end = Obtain(page);
    // behind at 6 lies past the text once the delete leaves 2 characters.
    MoveTo(behind, 6);
    MoveTo(end, 4);
    long code = 99;
    ASSERT_EQ(start->SelSet(HandleOf(end), &code), kOk);
    ASSERT_EQ(start->SelDelete(&code), kOk);
    EXPECT_EQ(Text(page), L"ef");
    // Positions are not clamped to the new length: 6 stays although "ef" has 2 characters.
    EXPECT_EQ(PositionOf(behind), 6);

    long count = 0;
    // An insert past the end appends: at 6 on "ef" it gives "efX".
    ASSERT_EQ(behind->Insert(CComBSTR(L"X"), &count), kOk);
    EXPECT_EQ(Text(page), L"efX");
    // A selection reaching past the end copies what there is.
    MoveTo(start, 1);
    // end still stands at 4, past the 3 characters of "efX", so the copy from 1 stops at the
    // text's end.
    ASSERT_EQ(start->SelSet(HandleOf(end), &code), kOk);
    EXPECT_EQ(Copy(start), L"fX");
}

TEST_F(SCPageTest, BoundedMoves) {
    enum class Move { ByChar, Absolute };
    // Each row moves from its start position, then checks the answer: the new position on success,
    // -10 for a target below 0 and -11 for one past 6, with the position unchanged on failure.
    // From 3, MvByChar by INT_MIN or INT_MAX answers -10 or -11 without wrapping, although 3 +
    // INT_MAX would overflow a 32-bit long.
    const struct {
        long from;
        Move move;
        long argument;
        long index;
        long position;
    } moves[] = {
        {0, Move::ByChar, -1, -10, 0},       {3, Move::ByChar, 3, 6, 6},
        {3, Move::ByChar, -3, 0, 0},         {3, Move::ByChar, 4, -11, 3},
        {3, Move::ByChar, INT_MIN, -10, 3},  {3, Move::ByChar, INT_MAX, -11, 3},
        {0, Move::Absolute, 6, 6, 6},        {0, Move::Absolute, 7, -11, 0},
        {2, Move::Absolute, -1, -10, 2},     {2, Move::Absolute, INT_MIN, -10, 2},
        {2, Move::Absolute, INT_MAX, -11, 2}, {6, Move::Absolute, 0, 0, 0},
    };
    CComPtr<ISCPage> page = NewPage(L"abcdef");
    CComPtr<ISCCursor> cursor = Obtain(page);
    for (const auto& m : moves) {
        // The argument in the trace tells which row failed.
        SCOPED_TRACE(m.argument);
        MoveTo(cursor, m.from);
        long index = 99;
        if (m.move == Move::ByChar)
            ASSERT_EQ(cursor->MvByChar(m.argument, &index), kOk);
        else
            ASSERT_EQ(cursor->MvAbsolute(m.argument, &index), kOk);
        EXPECT_EQ(index, m.index);
        EXPECT_EQ(PositionOf(cursor), m.position);
    }
    // MvToEOD goes to the length, 6, and MvToSOD back to 0.
    ASSERT_EQ(cursor->MvToEOD(), kOk);
    EXPECT_EQ(PositionOf(cursor), 6);
    ASSERT_EQ(cursor->MvToSOD(), kOk);
    EXPECT_EQ(PositionOf(cursor), 0);
}

TEST_F(SCPageTest, MvToCursorStaysOnItsPage) {
    CComPtr<ISCPage> page = NewPage(L"abcdef"), other = NewPage(L"xyz");
    CComPtr<ISCCursor> cursor = Obtain(page), mark = Obtain(page), foreign = Obtain(other);
    MoveTo(mark, 5);
    MoveTo(foreign, 2);
    long index = 99;
    // -13: the target record belongs to another page; the position stays 0.
    ASSERT_EQ(cursor->MvToCursor(HandleOf(foreign), &index), kOk);
    EXPECT_EQ(index, -13);
    EXPECT_EQ(PositionOf(cursor), 0);
    ASSERT_EQ(cursor->MvToCursor(HandleOf(mark), &index), kOk);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(PositionOf(cursor), 5);
}

TEST_F(SCPageTest, SelectionEndsOnAnotherPageOrAGonePage) {
    CComPtr<ISCPage> page = NewPage(L"abcdef");
    CComPtr<ISCCursor> cursor = Obtain(page);
    CComPtr<ISCPage> other = NewPage(L"abcdef");
    CComPtr<ISCCursor> foreign = Obtain(other);
    MoveTo(foreign, 5);
    long code = 99;
    // -16: the selection end would be another page's cursor.
    ASSERT_EQ(cursor->SelSet(HandleOf(foreign), &code), kOk);
    EXPECT_EQ(code, -16);
    long source = HandleOf(cursor);
    // SelPaste then answers -16 as well, even with a source cursor on this page.
    ASSERT_EQ(cursor->SelPaste(&source, &code), kOk);
    EXPECT_EQ(code, -16);

    // After the other page and its cursor are released, replace still answers -16 and changes
    // nothing.
    foreign.Release();
    other.Release();
    ASSERT_EQ(cursor->SelReplace(CComBSTR(L"Z"), &code), kOk);
    EXPECT_EQ(code, -16);
    EXPECT_EQ(Copy(cursor), L"");
    EXPECT_EQ(Text(page), L"abcdef");
}

TEST_F(SCPageTest, TheCursorPool) {
    CComPtr<ISCPage> page = NewPage(L"abcdef");
    // A page's pool holds ten records; each obtained handle is nonzero and differs from every
    // earlier one.
    CComPtr<ISCCursor> cursors[10];
    for (int i = 0; i < 10; ++i) {
        cursors[i] = Obtain(page);
        EXPECT_NE(HandleOf(cursors[i]), 0);
        for (int k = 0; k < i; ++k) EXPECT_NE(HandleOf(cursors[i]), HandleOf(cursors[k]));
    }
    // An eleventh cursor is unbound: its record methods fail, the reserved ones answer.
    CComPtr<ISCCursor> unbound = Obtain(page);
    // The pool is exhausted, yet ObtainCursor still returns an object, with handle 0.
    ASSERT_TRUE(unbound);
    EXPECT_EQ(HandleOf(unbound), 0);
    long index = 99;
    CComBSTR text;
    EXPECT_EQ(unbound->Position(&index), E_FAIL);
    EXPECT_EQ(unbound->MvToSOD(), E_FAIL);
    EXPECT_EQ(unbound->Insert(CComBSTR(L"x"), &index), E_FAIL);
    EXPECT_EQ(unbound->Buffer(&text), E_FAIL);
    EXPECT_EQ(unbound->SelEnd(), E_FAIL);
    // Find and SetRangeByOffset answer S_OK without a record: Find gives 0, SetRangeByOffset
    // returns its argument 7, and the text is unchanged.
    EXPECT_EQ(unbound->Find(CComBSTR(L"b"), &index), kOk);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(unbound->SetRangeByOffset(7, &index), kOk);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(Text(page), L"abcdef");

    // A released record comes back with its old position; the earlier object stays bound to it.
    MoveTo(cursors[3], 4);
    const long released = HandleOf(cursors[3]);
    // ReleaseCursor returns the record to the pool with its position 4; the next ObtainCursor
    // takes that record, and cursors[3] still shares it, so moving one moves the other.
    ASSERT_EQ(page->ReleaseCursor(released), kOk);
    CComPtr<ISCCursor> again = Obtain(page);
    EXPECT_EQ(HandleOf(again), released);
    EXPECT_EQ(PositionOf(again), 4);
    EXPECT_EQ(HandleOf(cursors[3]), released);
    MoveTo(again, 1);
    EXPECT_EQ(PositionOf(cursors[3]), 1);

    // Releasing a cursor object does not free its record; other pages' records are not freed.
    cursors[5].Release();
    // cursors[5]'s record is still taken, so the pool stays full and the next cursor is unbound.
    CComPtr<ISCPage> other = NewPage();
    CComPtr<ISCCursor> foreign = Obtain(other);
    // ReleaseCursor answers S_OK for another page's handle and frees nothing: that page then hands
    // out a different handle.
    ASSERT_EQ(page->ReleaseCursor(HandleOf(foreign)), kOk);
    EXPECT_EQ(HandleOf(Obtain(page)), 0);
    EXPECT_NE(HandleOf(Obtain(other)), HandleOf(foreign));
}

TEST_F(SCPageTest, HandlesThatNameNoLiveObjectAreRefused) {
    CComPtr<ISCPage> page = NewPage(L"abcdef");
    CComPtr<ISCCursor> cursor = Obtain(page), end = Obtain(page);
    MoveTo(end, 3);
    long code = 99;
    ASSERT_EQ(cursor->SelSet(HandleOf(end), &code), kOk);

    long goneRecord = 0, gonePage = 0;
    {
        // gone and the temporary cursor are released at the closing brace, so both handles name
        // nothing afterwards.
        CComPtr<ISCPage> gone = NewPage(L"x");
        gonePage = PageHandleOf(gone);
        goneRecord = HandleOf(Obtain(gone));
    }
    // The page's own handle, given where a record handle is expected, is refused like the others.
    const struct {
        const char* what;
        long value;
    } invalid[] = {
        {"-1", -1}, {"a random value", 0x13579BDF}, {"a gone page's record", goneRecord},
        {"a gone page", gonePage}, {"a page given as a record", PageHandleOf(page)},
    };
    for (const auto& v : invalid) {
        SCOPED_TRACE(v.what);
        long result = 99;
        long value = v.value;
        // Each method that takes a handle answers E_INVALIDARG; ReleaseCursor answers S_OK and
        // ignores it.
        EXPECT_EQ(cursor->SetCursor(value), E_INVALIDARG);
        EXPECT_EQ(cursor->SelSet(value, &result), E_INVALIDARG);
        EXPECT_EQ(cursor->MvToCursor(value, &result), E_INVALIDARG);
        EXPECT_EQ(cursor->SelPaste(&value, &result), E_INVALIDARG);
        EXPECT_EQ(page->ReleaseCursor(value), kOk);
        // The page's own handle is a valid CopyFromPage source, so that row skips the check.
        if (value != PageHandleOf(page)) {
            EXPECT_EQ(page->CopyFromPage(value, &result), E_INVALIDARG);
        }
    }
    // 0 and a cursor handle are not page handles.
    EXPECT_EQ(page->CopyFromPage(0, &code), E_INVALIDARG);
    EXPECT_EQ(page->CopyFromPage(HandleOf(cursor), &code), E_INVALIDARG);
    // Nothing changed: still bound, the same selection, the same page.
    EXPECT_EQ(PositionOf(cursor), 0);
    EXPECT_EQ(Copy(cursor), L"abc");
    EXPECT_EQ(Text(page), L"abcdef");

    // 0 unbinds, and clears a selection end.
    ASSERT_EQ(cursor->SelSet(0, &code), kOk);
    // SelSet(0) leaves no selection end, hence -15.
    EXPECT_EQ(code, -15);
    ASSERT_EQ(cursor->SetCursor(0), kOk);
    EXPECT_EQ(HandleOf(cursor), 0);
    // After SetCursor(0) the handle is 0 and record methods answer E_FAIL.
    EXPECT_EQ(cursor->MvToEOD(), E_FAIL);
}

TEST_F(SCPageTest, HandlesPassBetweenObjects) {
    CComPtr<ISCPage> page = NewPage(L"abcdef");
    // The page handle is nonzero and the same on every call.
    const long pageHandle = PageHandleOf(page);
    EXPECT_NE(pageHandle, 0);
    EXPECT_EQ(PageHandleOf(page), pageHandle);
    CComPtr<ISCCursor> obtained = Obtain(page);
    MoveTo(obtained, 2);

    CComPtr<ISCCursor> created;
    // A created cursor starts unbound; SetCursor binds it to the obtained record, so both report
    // position 2.
    ASSERT_EQ(CSCCursor::CreateInstance(&created), kOk);
    EXPECT_EQ(HandleOf(created), 0);
    ASSERT_EQ(created->SetCursor(HandleOf(obtained)), kOk);
    EXPECT_EQ(PositionOf(created), 2);

    CComPtr<ISCPage> copy = NewPage(L"old");
    long code = 99;
    // CopyFromPage replaces the text rather than appending: "old" becomes "abcdef".
    ASSERT_EQ(copy->CopyFromPage(pageHandle, &code), kOk);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Text(copy), L"abcdef");
    // Copying a page onto itself keeps its text and its cursor positions.
    ASSERT_EQ(page->CopyFromPage(pageHandle, &code), kOk);
    EXPECT_EQ(Text(page), L"abcdef");
    EXPECT_EQ(PositionOf(obtained), 2);

    // A bound cursor keeps its page alive after every other reference is gone.
    page.Release();
    obtained.Release();
    long count = 0;
    // Insert at position 2 of "abcdef" gives "ab+cdef", and the page handle still reaches the live
    // page.
    ASSERT_EQ(created->Insert(CComBSTR(L"+"), &count), kOk);
    CComBSTR buffer;
    ASSERT_EQ(created->Buffer(&buffer), kOk);
    EXPECT_STREQ(buffer, L"ab+cdef");
    ASSERT_EQ(copy->CopyFromPage(pageHandle, &code), kOk);
    EXPECT_EQ(Text(copy), L"ab+cdef");
    created.Release();
    // Once the last bound cursor is released, the page is gone and its handle is refused.
    EXPECT_EQ(copy->CopyFromPage(pageHandle, &code), E_INVALIDARG);
}

// A page of another thread's apartment is not touched through its handles from this thread.
TEST_F(SCPageTest, HandlesOfAnotherThreadsPagesAreRefused) {
    long pageHandle = 0, recordHandle = 0;
    // Manual-reset events: taken signals that the handles are known, and done keeps the owning
    // thread, and so its page, alive during the checks.
    HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr), done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
        // The owner thread enters an apartment of its own, so the refusals concern the apartment,
        // not a page that is gone.
        corvtest::Apartment ownApartment;
        CComPtr<ISCPage> page = NewPage(L"theirs");
        pageHandle = PageHandleOf(page);
        recordHandle = HandleOf(Obtain(page));
        SetEvent(taken);
        WaitForSingleObject(done, INFINITE);
    });
    // Waits at most 10 seconds for the owner thread to publish its handles.
    ASSERT_EQ(WaitForSingleObject(taken, 10000), WAIT_OBJECT_0);
    CComPtr<ISCPage> page = NewPage(L"mine");
    CComPtr<ISCCursor> cursor = Obtain(page);
    long code = 99;
    EXPECT_EQ(page->CopyFromPage(pageHandle, &code), E_INVALIDARG);
    EXPECT_EQ(cursor->SetCursor(recordHandle), E_INVALIDARG);
    EXPECT_EQ(cursor->SelSet(recordHandle, &code), E_INVALIDARG);
    EXPECT_EQ(Text(page), L"mine");
    SetEvent(done);
    // The thread is joined before the events it waits on are closed.
    owner.join();
    CloseHandle(taken);
    CloseHandle(done);
}

TEST_F(SCPageTest, SettingThePage) {
    CComPtr<ISCPage> page = NewPage(L"abcdef");
    CComPtr<ISCCursor> cursor = Obtain(page);
    CComPtr<ISCCursor> spare;
    ASSERT_EQ(CSCCursor::CreateInstance(&spare), kOk);
    MoveTo(cursor, 4);

    long code = 99;
    // Empty and null text answer 0, append nothing and reset no cursor.
    ASSERT_EQ(page->SetPage(CComBSTR(L""), &code), kOk);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(page->SetPage(nullptr, &code), kOk);
    EXPECT_EQ(PositionOf(cursor), 4);

    // Appending resets every pool record, obtained or not.
    const long freeRecord = HandleOf(Obtain(page));
    // A released record stays free in the pool; spare binds it to show that a reset reaches free
    // records too.
    ASSERT_EQ(page->ReleaseCursor(freeRecord), kOk);
    ASSERT_EQ(spare->SetCursor(freeRecord), kOk);
    MoveTo(spare, 5);
    // Appending "gh" gives "abcdefgh" and resets both cursor and spare to 0.
    ASSERT_EQ(page->SetPage(CComBSTR(L"gh"), &code), kOk);
    EXPECT_EQ(Text(page), L"abcdefgh");
    EXPECT_EQ(PositionOf(cursor), 0);
    EXPECT_EQ(PositionOf(spare), 0);

    // Binary: the BSTR's bytes as they lie, NUL and high bytes included; pagelen 0 still resets.
    MoveTo(cursor, 3);
    // Four bytes: x, NUL, 0xE9, y.
    const char bytes[] = {'x', '\0', static_cast<char>(0xE9), 'y'};
    CComBSTR binary;
    binary.Attach(SysAllocStringByteLen(bytes, sizeof bytes));
    // pagelen 0 appends nothing (the length stays 8) yet resets the cursor from 3 to 0.
    ASSERT_EQ(page->SetPageBinary(binary, 0, &code), kOk);
    EXPECT_EQ(Length(page), 8);
    EXPECT_EQ(PositionOf(cursor), 0);
    // Appends all 4 bytes, 8 + 4 = 12; PageBuffer's text stops at the NUL, so only x follows
    // "abcdefgh".
    ASSERT_EQ(page->SetPageBinary(binary, 4, &code), kOk);
    EXPECT_EQ(Length(page), 12);
    EXPECT_EQ(Text(page), L"abcdefghx");
    // A pagelen above the BSTR's 4 bytes, a negative pagelen, or a null BSTR with a nonzero
    // pagelen is refused; a null BSTR with pagelen 0 is accepted and changes nothing.
    EXPECT_EQ(page->SetPageBinary(binary, 5, &code), E_INVALIDARG);
    EXPECT_EQ(page->SetPageBinary(binary, -1, &code), E_INVALIDARG);
    EXPECT_EQ(page->SetPageBinary(nullptr, 1, &code), E_INVALIDARG);
    ASSERT_EQ(page->SetPageBinary(nullptr, 0, &code), kOk);
    EXPECT_EQ(Length(page), 12);

    // Text crosses in the ANSI code page up to its first NUL.
    CComPtr<ISCPage> text = NewPage();
    // A 4-character BSTR with a NUL inside: é and a become 2 bytes in the ANSI code page, and the
    // b after the NUL is dropped.
    CComBSTR withNul(4, L"\u00e9a\0b");
    ASSERT_EQ(text->SetPage(withNul, &code), kOk);
    EXPECT_EQ(Length(text), 2);
    EXPECT_EQ(Text(text), L"\u00e9a");
}

TEST_F(SCPageTest, TheComplexClipAnswersEmptyText) {
    // With start and end strings set, both clip calls answer empty strings; ClearComplexClip
    // leaves the text alone, and Clear answers 0 while the length stays 11.
    CComPtr<ISCPage> page = NewPage(L"<a>text</a>");
    ASSERT_EQ(page->AddStartString(CComBSTR(L"<a>")), kOk);
    ASSERT_EQ(page->AddEndString(CComBSTR(L"</a>")), kOk);
    ASSERT_EQ(page->StartStringsEndOption(1), kOk);
    CComBSTR clip;
    ASSERT_EQ(page->ExecuteComplexClip(&clip), kOk);
    EXPECT_STREQ(clip, L"");
    clip.Empty();
    ASSERT_EQ(page->NextComplexClip(&clip), kOk);
    EXPECT_STREQ(clip, L"");
    ASSERT_EQ(page->ClearComplexClip(), kOk);
    EXPECT_EQ(Text(page), L"<a>text</a>");
    long code = 99;
    ASSERT_EQ(page->Clear(&code), kOk);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Length(page), 11);
}

TEST_F(SCPageTest, Files) {
    corvtest::ScratchFolder folder("scpage-files");
    CComPtr<ISCPage> page = NewPage();
    // Bytes that a text conversion would alter: NUL, 0x80, 0xFF and CRLF.
    const char bytes[] = {'a', '\0', static_cast<char>(0x80), static_cast<char>(0xFF), '\r', '\n'};
    CComBSTR binary;
    binary.Attach(SysAllocStringByteLen(bytes, sizeof bytes));
    long code = 99;
    ASSERT_EQ(page->SetPageBinary(binary, sizeof bytes, &code), kOk);

    const std::string saved = folder / "saved.bin";
    ASSERT_EQ(page->SaveToFile(CComBSTR(saved.c_str()), &code), kOk);
    EXPECT_EQ(code, 0);
    // The file holds the 6 bytes unchanged.
    EXPECT_EQ(FileBytes(saved), std::string(bytes, sizeof bytes));

    // Read back, twice; positions stay.
    CComPtr<ISCPage> read = NewPage(L"xy");
    CComPtr<ISCCursor> cursor = Obtain(read);
    MoveTo(cursor, 1);
    // GetFromFile appends, giving 2 + 2 * 6 = 14, and unlike SetPage it leaves cursor positions
    // where they were, 1 here.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(read->GetFromFile(CComBSTR(saved.c_str()), &code), kOk);
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(Length(read), 2 + 2 * static_cast<long>(sizeof bytes));
    EXPECT_EQ(PositionOf(cursor), 1);

    const std::string empty = folder / "empty.bin";
    CloseHandle(CreateFileA(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const struct {
        const char* what;
        std::wstring name;
        long code;
    } reads[] = {
        {"an empty file", std::wstring(empty.begin(), empty.end()), 0},
        {"a missing file", L"Z:\\no\\such\\file.bin", -1},
        {"a folder", std::wstring(folder.path().begin(), folder.path().end()), -1},
        {"an empty name", L"", -1},
        {"a name outside the code page", L"C:\\\u4e2d.bin", -1},
    };
    const long before = Length(read);
    // Each failing read answers S_OK with code -1 and appends nothing; an empty file answers 0.
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(read->GetFromFile(CComBSTR(r.name.c_str()), &code), kOk);
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(Length(read), before);
    }

    // Saving: names that cannot be opened, and a device whose writes fail.
    for (const wchar_t* name : {L"", L"C:\\\u4e2d.bin", L"Z:\\no\\such\\folder\\x.bin"}) {
        // An empty name, a name outside the code page or a missing folder gives code -1, still
        // with S_OK.
        ASSERT_EQ(page->SaveToFile(CComBSTR(name), &code), kOk);
        EXPECT_EQ(code, -1);
    }
    ASSERT_EQ(page->SaveToFile(CComBSTR(L"Z:\\dev\\full"), &code), kOk);
    EXPECT_EQ(code, -1);
}

TEST_F(SCPageTest, Base64ToBinaryFileWritesTheDataBytes) {
    corvtest::ScratchFolder folder("scpage-base64");
    // Padding is optional and whitespace is skipped: "QQ" carries 12 bits, enough for one byte
    // "A". Input without a whole byte, such as the lone "Q", writes no file and answers -1.
    const struct {
        const wchar_t* text;
        const char* bytes;  // null: nothing decodes, no file
    } cases[] = {
        {L"QUJD", "ABC"},
        {L"QQ==", "A"},
        {L"QQ", "A"},
        {L"QUI=", "AB"},
        {L"QUJDRA", "ABCD"},
        {L"Q Q\r\n==", "A"},
        {L"\u00d1\u00d5\u00ca\u00c4", "ABC"},  // QUJD with bit 7 set
        {L"", nullptr},
        {L"====", nullptr},
        {L" \r\n", nullptr},
        {L"Q", nullptr},
    };
    CComPtr<ISCPage> page = NewPage(L"untouched");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // Each case gets its own file, out0.bin, out1.bin and so on, so a file left by one case
        // cannot satisfy another.
        const std::string file = folder / ("out" + std::to_string(n++) + ".bin");
        long code = 99;
        ASSERT_EQ(page->Base64ToBinaryFile(CComBSTR(c.text), CComBSTR(file.c_str()), &code), kOk);
        EXPECT_EQ(code, c.bytes ? 0 : -1);
        EXPECT_EQ(FileExists(file), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(FileBytes(file), c.bytes);
        }
    }
    // No case uses or changes the page buffer.
    EXPECT_EQ(Text(page), L"untouched");

    long code = 99;
    // A file name outside the code page and a device whose writes fail both give -1.
    ASSERT_EQ(page->Base64ToBinaryFile(CComBSTR(L"QUJD"), CComBSTR(L"C:\\\u4e2d.bin"), &code), kOk);
    EXPECT_EQ(code, -1);
    ASSERT_EQ(page->Base64ToBinaryFile(CComBSTR(L"QUJD"), CComBSTR(L"Z:\\dev\\full"), &code), kOk);
    EXPECT_EQ(code, -1);
}

TEST_F(SCPageTest, NoSafetyOptionIsSupportedOrEnabled) {
    CComPtr<ISCPage> page = NewPage();
    CComPtr<ISCCursor> cursor;
    ASSERT_EQ(CSCCursor::CreateInstance(&cursor), kOk);
    // The page and a created cursor both expose IObjectSafety.
    for (IUnknown* object : {static_cast<IUnknown*>(page), static_cast<IUnknown*>(cursor)}) {
        CComQIPtr<IObjectSafety> safety(object);
        ASSERT_TRUE(safety);
        DWORD supported = 99, enabled = 99;
        // Nothing is supported or enabled, and each Set call fails with E_FAIL.
        ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), kOk);
        EXPECT_EQ(supported, 0u);
        EXPECT_EQ(enabled, 0u);
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                    INTERFACESAFE_FOR_UNTRUSTED_CALLER),
                  E_FAIL);
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_DATA,
                                                    INTERFACESAFE_FOR_UNTRUSTED_DATA),
                  E_FAIL);
    }
}

TEST_F(SCPageTest, NullPointers) {
    CComPtr<ISCPage> page = NewPage(L"abc");
    CComPtr<ISCCursor> cursor = Obtain(page);
    long code = 99;
    // Each null output pointer answers E_POINTER.
    EXPECT_EQ(page->ObtainCursor(nullptr), E_POINTER);
    EXPECT_EQ(page->length(nullptr), E_POINTER);
    EXPECT_EQ(page->PageBuffer(nullptr), E_POINTER);
    EXPECT_EQ(cursor->SelPaste(nullptr, &code), E_POINTER);
    EXPECT_EQ(cursor->Position(nullptr), E_POINTER);
    EXPECT_EQ(cursor->Find(CComBSTR(L"a"), nullptr), E_POINTER);
}

// A minimal outer object that aggregates an object of class Inner and notes its own end.
template <class Inner>
class Outer : public IUnknown {
public:
    // m_destroyed points at the test's flag, which Release sets just before the object deletes
    // itself.
    explicit Outer(bool* destroyed) : m_destroyed(destroyed) {}
    HRESULT Init() {
        // Passes this as the controlling unknown and asks for IID_IUnknown, as COM aggregation
        // requires; m_inner receives the inner object's non-delegating IUnknown.
        return Inner::_CreatorClass::CreateInstance(this, IID_IUnknown, reinterpret_cast<void**>(&m_inner));
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_ref; }
    STDMETHOD_(ULONG, Release)() override {
        // m_ref starts at 1 for the reference that the creator holds from new.
        if (--m_ref) return m_ref;
        m_ref = 1;  // the inner object may call back while it goes
        // Releasing the non-delegating IUnknown ends the inner object.
        m_inner->Release();
        *m_destroyed = true;
        delete this;
        return 0;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (iid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        // Every other IID goes to the inner object, whose interfaces then count references on this
        // outer object.
        return m_inner->QueryInterface(iid, ppv);
    }

private:
    // A private destructor leaves Release as the only way to delete.
    virtual ~Outer() = default;
    ULONG m_ref = 1;
    IUnknown* m_inner = nullptr;
    bool* m_destroyed;
};

TEST_F(SCPageTest, AggregatedObjectsAndAPageThatLivesAsLongAsItsCursors) {
    bool pageGone = false, cursorGone = false;
    auto* outerPage = new Outer<CSCPage>(&pageGone);
    ASSERT_EQ(outerPage->Init(), kOk);
    // The QI reaches the inner page and adds a reference to outerPage.
    CComQIPtr<ISCPage> page(outerPage);
    ASSERT_TRUE(page);
    long code = 99;
    ASSERT_EQ(page->SetPage(CComBSTR(L"inner"), &code), kOk);
    CComPtr<ISCCursor> obtained = Obtain(page);
    MoveTo(obtained, 2);

    auto* outerCursor = new Outer<CSCCursor>(&cursorGone);
    ASSERT_EQ(outerCursor->Init(), kOk);
    CComQIPtr<ISCCursor> cursor(outerCursor);
    ASSERT_TRUE(cursor);
    ASSERT_EQ(cursor->SetCursor(HandleOf(obtained)), kOk);
    EXPECT_EQ(PositionOf(cursor), 2);

    // Every page reference goes (the QI'd one, the creator's and the obtained cursor), yet the
    // page lives on because cursor is still bound to one of its records.
    page.Release();
    outerPage->Release();
    obtained.Release();
    EXPECT_FALSE(pageGone);
    CComBSTR buffer;
    ASSERT_EQ(cursor->Buffer(&buffer), kOk);
    EXPECT_STREQ(buffer, L"inner");
    cursor.Release();
    // Releasing the last cursor reference ends the cursor's outer object and, with it, the page's.
    outerCursor->Release();
    EXPECT_TRUE(cursorGone);
    EXPECT_TRUE(pageGone);
}

}  // namespace
