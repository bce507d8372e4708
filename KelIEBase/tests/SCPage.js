// The page buffer and cursor objects from JScript, as playback scripts use them: created by each
// of their ProgIDs, edited through cursors, handles passed from one object to another, files.
var PAGE_PROGIDS = ["KelSSO.SCPage", "KelCom.SCPage", "KelSSO.SCPage.1", "KelCom.SCPage.1"];
var CURSOR_PROGIDS = ["KelSSO.SCCursor", "KelCom.SCCursor", "KelSSO.SCCursor.1", "KelCom.SCCursor.1"];

var E_FAIL = "0x80004005", E_INVALIDARG = "0x80070057";

function pageOf(text, progid) {
    var page = new ActiveXObject(progid || "KelSSO.SCPage");
    expect.eq(page.SetPage(text), 0);
    return page;
}

// A cursor of the page standing at the position.
function cursorAt(page, position) {
    var cursor = page.ObtainCursor();
    expect.eq(cursor.MvAbsolute(position), position);
    return cursor;
}

test("every ProgID creates its class", function () {
    for (var i = 0; i < PAGE_PROGIDS.length; i++) {
        var page = pageOf("abc", PAGE_PROGIDS[i]);
        expect.eq(page.length(), 3, PAGE_PROGIDS[i]);
        expect.ok(page.GetPageHandle() != 0, PAGE_PROGIDS[i] + " has a handle");
    }
    for (var k = 0; k < CURSOR_PROGIDS.length; k++) {
        var cursor = new ActiveXObject(CURSOR_PROGIDS[k]);
        expect.eq(cursor.GetCursorHandle(), 0, CURSOR_PROGIDS[k] + " starts unbound");
        expect.throwsCode(function () { cursor.Position(); }, E_FAIL, CURSOR_PROGIDS[k]);
        expect.throwsCode(function () { cursor.Buffer(); }, E_FAIL, CURSOR_PROGIDS[k] + " Buffer");
        expect.eq(cursor.Find("x"), 0, "a reserved method answers while unbound");
    }
});

test("a script edits a page through its cursors", function () {
    var page = pageOf("<b>Policy 1234</b>");
    var start = cursorAt(page, 3), end = cursorAt(page, 14);
    expect.eq(start.SelSet(end.GetCursorHandle()), 0);
    expect.eq(start.SelCopy(), "Policy 1234");
    expect.eq(start.EditBuffer(), "Policy 1234");
    expect.eq(start.SelReplace("Claim 9"), 0);
    expect.eq(page.PageBuffer(), "<b>Claim 9</b>");
    expect.eq(end.Position(), 14, "the end's record keeps its number");
    expect.eq(start.Insert("New "), 4);
    expect.eq(start.Buffer(), "<b>New Claim 9</b>");
    expect.eq(start.Position(), 3);
    expect.eq(start.MvByChar(-4), -10);
    expect.eq(start.MvAbsolute(page.length() + 1), -11);
    start.MvToEOD();
    expect.eq(start.Position(), page.length());
    expect.eq(start.SelSet(end.GetCursorHandle()), -17);
    start.SelEnd();
    expect.eq(start.SelDelete(), -15);
});

test("handles pass between objects; SelPaste takes the handle as a number", function () {
    var page = pageOf("abcdef", "KelCom.SCPage");
    var sourcePage = pageOf("XY");
    var source = cursorAt(sourcePage, 0), sourceEnd = cursorAt(sourcePage, 2);
    expect.eq(source.SelSet(sourceEnd.GetCursorHandle()), 0);
    expect.eq(source.SelCopy(), "XY");

    var cursor = new ActiveXObject("KelCom.SCCursor");
    cursor.SetCursor(cursorAt(page, 1).GetCursorHandle());
    expect.eq(cursor.Position(), 1);
    expect.eq(cursor.SelPaste(source.GetCursorHandle()), 0);
    expect.eq(page.PageBuffer(), "aXYcdef");

    var copy = pageOf("", "KelSSO.SCPage.1");
    expect.eq(copy.CopyFromPage(page.GetPageHandle()), 0);
    expect.eq(copy.PageBuffer(), "aXYcdef");
    var other = copy.ObtainCursor();
    expect.eq(cursor.MvToCursor(other.GetCursorHandle()), -13);

    expect.throwsCode(function () { cursor.SelPaste(0x13579bdf); }, E_INVALIDARG, "SelPaste of no record");
    expect.throws(function () { cursor.SelPaste(null); }, "SelPaste(null)");
    expect.eq(page.PageBuffer(), "aXYcdef", "nothing pasted");
    expect.throwsCode(function () { cursor.SetCursor(-1); }, E_INVALIDARG, "SetCursor(-1)");
    expect.throwsCode(function () { copy.CopyFromPage(0); }, E_INVALIDARG, "CopyFromPage(0)");
    expect.eq(cursor.Position(), 1, "still bound");
});

test("a bound cursor keeps its page alive", function () {
    var page = pageOf("kept");
    var cursor = new ActiveXObject("KelSSO.SCCursor");
    cursor.SetCursor(page.ObtainCursor().GetCursorHandle());
    var handle = page.GetPageHandle();
    page = null;
    CollectGarbage();
    expect.eq(cursor.Buffer(), "kept");
    expect.eq(pageOf("").CopyFromPage(handle), 0);
    cursor.SetCursor(0);
    CollectGarbage();
    expect.throwsCode(function () { pageOf("").CopyFromPage(handle); }, E_INVALIDARG, "the page is gone with its last cursor");
});

test("the eleventh cursor is unbound until a record is released", function () {
    var page = pageOf("abcdef"), cursors = [];
    for (var i = 0; i < 10; i++) cursors.push(page.ObtainCursor());
    expect.eq(page.ObtainCursor().GetCursorHandle(), 0);
    cursors[4].MvAbsolute(5);
    page.ReleaseCursor(cursors[4].GetCursorHandle());
    var again = page.ObtainCursor();
    expect.eq(again.GetCursorHandle(), cursors[4].GetCursorHandle());
    expect.eq(again.Position(), 5);
    page.ReleaseCursor(-1);
    page.ReleaseCursor(0x13579bdf);
});

test("reserved methods answer 0 and change nothing", function () {
    var page = pageOf("abc abc");
    var cursor = cursorAt(page, 1);
    var answers = [
        cursor.Find("abc"), cursor.FindNext(), cursor.MvWordStart(), cursor.MvWordEnd(),
        cursor.MvToEndofPattern(), cursor.MvToEOL(), cursor.MvToSOL(), cursor.MvEndObject(),
        cursor.MvStartObject(), cursor.MvByTag(1), cursor.MvByAttrib(1), cursor.SetRangeByPattern("a"),
        cursor.SearchAndReplace("abc", "x", 2), cursor.Write("x"), cursor.FindMultiple("abc", 2)
    ];
    for (var i = 0; i < answers.length; i++) expect.eq(answers[i], 0, "answer " + i);
    expect.eq(cursor.SetRangeByOffset(42), 42);
    cursor.CancelRangeMode();
    page.AddStartString("abc");
    page.AddEndString(" ");
    page.StartStringsEndOption(1);
    page.EndStringsEndOption(1);
    expect.eq(page.ExecuteComplexClip(), "");
    expect.eq(page.NextComplexClip(), "");
    page.ClearComplexClip();
    expect.eq(page.Clear(), 0);
    expect.eq(page.PageBuffer(), "abc abc");
    expect.eq(cursor.Position(), 1);
});

test("files: save, read back, Base64 to a file", function () {
    var fso = new ActiveXObject("Scripting.FileSystemObject");
    var folder = fso.GetSpecialFolder(2) + "\\";
    var saved = folder + fso.GetTempName(), decoded = folder + fso.GetTempName();
    try {
        var page = pageOf("line one\r\nline \u00e9");
        expect.eq(page.SaveToFile(saved), 0);
        var read = pageOf("");
        expect.eq(read.GetFromFile(saved), 0);
        expect.eq(read.GetFromFile(saved), 0);
        expect.eq(read.PageBuffer(), "line one\r\nline \u00e9line one\r\nline \u00e9");
        expect.eq(read.GetFromFile(folder + "no such file.txt"), -1);
        expect.eq(page.SaveToFile("Z:\\dev\\full"), -1);

        expect.eq(page.Base64ToBinaryFile("UGFnZSB0ZXh0", decoded), 0);
        expect.eq(JSTest.readText(decoded), "Page text");
        expect.eq(page.Base64ToBinaryFile("QQ==", decoded), 0);
        expect.eq(JSTest.readText(decoded), "A");
        fso.DeleteFile(decoded);
        expect.eq(page.Base64ToBinaryFile("==", decoded), -1);
        expect.ok(!fso.FileExists(decoded), "nothing decoded, no file");
    } finally {
        if (fso.FileExists(saved)) fso.DeleteFile(saved);
        if (fso.FileExists(decoded)) fso.DeleteFile(decoded);
    }
});

test("SetPage takes what converts to text", function () {
    var page = pageOf("");
    expect.eq(page.SetPage(12345), 0);
    expect.eq(page.PageBuffer(), "12345");
    expect.eq(page.ObtainCursor().Buffer(), "12345");
});

test("text up to its first NUL; length counts every byte", function () {
    var page = pageOf("ab\u0000cd");
    expect.eq(page.length(), 2);
    var binary = pageOf("");
    expect.eq(binary.SetPageBinary("ab\u0000cd", 10), 0);
    expect.eq(binary.length(), 10);
    expect.eq(binary.PageBuffer().length, 1, "the bytes a, 0, b, 0 ... read as text stop at the first NUL");
    expect.throwsCode(function () { binary.SetPageBinary("ab", 5); }, E_INVALIDARG, "pagelen beyond the length");
    expect.throwsCode(function () { binary.SetPageBinary("ab", -1); }, E_INVALIDARG, "negative pagelen");
});
