// The page buffer's figures from JScript on a 1 MB page (run by scpage_bench, or by hand under
// cscript): SetPage; finding a text as a script does (PageBuffer, indexOf, MvAbsolute, SelSet,
// SelCopy of 100 bytes); 100 SelReplace edits. Date's clock counts whole milliseconds, so each
// figure is the mean of many rounds.
var PAGE_BYTES = 1048576, ROUNDS = 20, EDITS = 100, MARKER = "POLICY-NUMBER:";

function repeat(s, n) { var parts = []; for (var i = 0; i < n; i++) parts.push(s); return parts.join(""); }

function pageText() {
    var rows = [], length = 0;
    for (var row = 0; length < PAGE_BYTES * 9 / 10; row++) {
        var line = "<tr><td>row " + row + "</td><td>value</td></tr>\r\n";
        rows.push(line);
        length += line.length;
    }
    var text = rows.join("") + MARKER + repeat("7", 100);
    var filler = repeat("<p>filler</p>\r\n", Math.ceil((PAGE_BYTES - text.length) / 15) + 1);
    return (text + filler).substr(0, PAGE_BYTES);
}

function now() { return new Date().getTime(); }
function fixed(ms) { return (Math.round(ms * 100) / 100).toString(); }

var text = pageText(), page = null;
var t0 = now();
for (var i = 0; i < ROUNDS; i++) {
    page = new ActiveXObject("KelSSO.SCPage");
    page.SetPage(text);
}
WScript.Echo("JScript: SetPage of 1 MB (with the page's creation), mean of " + ROUNDS + ": " +
             fixed((now() - t0) / ROUNDS) + " ms (goal 30 ms)");

var start = page.ObtainCursor(), end = page.ObtainCursor(), endHandle = end.GetCursorHandle();
var bufferMs = 0, searchMs = 0, selectMs = 0, copied = "";
for (var r = 0; r < ROUNDS; r++) {
    var a = now();
    var buffer = page.PageBuffer();
    var b = now();
    var at = buffer.indexOf(MARKER) + MARKER.length;
    var c = now();
    start.MvAbsolute(at);
    end.MvAbsolute(at + 100);
    start.SelSet(endHandle);
    copied = start.SelCopy();
    var d = now();
    bufferMs += b - a;
    searchMs += c - b;
    selectMs += d - c;
}
WScript.Echo("JScript: find 100 bytes, mean of " + ROUNDS + ": " + fixed((bufferMs + searchMs + selectMs) / ROUNDS) +
             " ms (goal 15 ms): PageBuffer " + fixed(bufferMs / ROUNDS) + ", indexOf " + fixed(searchMs / ROUNDS) +
             ", MvAbsolute + SelSet + SelCopy " + fixed(selectMs / ROUNDS));

t0 = now();
for (var e = 0; e < EDITS; e++) {
    start.MvAbsolute(e * 10000);
    end.MvAbsolute(e * 10000 + 20);
    start.SelSet(endHandle);
    start.SelReplace("0123456789");
}
WScript.Echo("JScript: " + EDITS + " SelReplace edits (each with its moves and SelSet): " + fixed(now() - t0) +
             " ms (goal 100 ms)");
var ok = copied === repeat("7", 100) && page.length() === PAGE_BYTES - EDITS * 10;
if (!ok) WScript.Echo("JScript: a step gave a wrong answer");
WScript.Quit(ok ? 0 : 1);
