// Page sources read through the automation object from the browser stand-in: the bytes as served
// (above 0x7F included), frames in order after their page, a frame of another host left out; and
// the PDF capture of a print answered through the print prompt, moved to the script's file name.
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");
var port = shell.Environment("PROCESS")("CORV_STUB_HTTP_PORT");
var fso = new ActiveXObject("Scripting.FileSystemObject");

// A page source is a byte string: two bytes to a JScript character. The bytes as characters.
function bytes(source) {
    var out = "";
    for (var i = 0; source && i < source.length; i++) {
        var c = source.charCodeAt(i);
        out += String.fromCharCode(c & 0xff);
        if (c >> 8) out += String.fromCharCode(c >> 8);
    }
    return out;
}
// The UTF-8 bytes of a text, one character each (what XMLHTTP sends as the answer's body).
function utf8(text) { return unescape(encodeURIComponent(text)); }

var TOP = "<html><head><title>Frames</title></head><frameset cols=\"50%,25%,25%\">" +
    "<frame name=\"left\" src=\"/kelie/left\"><frame name=\"right\" src=\"/kelie/right\">" +
    "<frame name=\"other\" src=\"http://127.0.0.1:" + port + "/kelie/other\"></frameset></html>";
var LEFT = "<html><body>left caf\u00e9 \u20ac</body></html>";
var RIGHT = "<html><body>right \u00fc</body></html>";
var OTHER = "<html><body>other host</body></html>";

test("page sources are the served bytes, frames in order, another host's frame left out", function () {
    control("reset", "");
    serve("/kelie/frames", TOP);
    serve("/kelie/left", LEFT);
    serve("/kelie/right", RIGHT);
    serve("/kelie/other", OTHER);
    var o = newBrowser();
    o.HTTPGet(server + "/kelie/frames", 15000);
    var proxy = o.ObtainBrowserObject();
    var doc = proxy.Document;
    expect.eq(bytes(o.GetDocPageBuffer(doc)), utf8(TOP), "GetDocPageBuffer");
    expect.eq(bytes(o.GetIEBOPageBuffer(proxy)), utf8(TOP), "GetIEBOPageBuffer");
    expect.eq(bytes(o.GetDocPageBufferWithFrames(doc)), utf8(TOP + LEFT + RIGHT), "with frames");
    var frames = [["left", LEFT], [0, LEFT], [1, RIGHT], ["nosuchframe", TOP], ["", TOP], [7, TOP]];
    for (var i = 0; i < frames.length; i++)
        expect.eq(bytes(o.FrameBuffer(frames[i][0])), utf8(frames[i][1]), "FrameBuffer(" + frames[i][0] + ")");
    release(o = proxy = doc = null);
});

test("a print answered at its prompt leaves a capture that moves to the script's file", function () {
    control("reset", "");
    serve("/kelie/printme", "<html><head><title>Policy</title></head><body>print me</body></html>");
    var o = newBrowser();
    o.HTTPGet(server + "/kelie/printme", 15000);
    var target = fso.BuildPath(fso.GetSpecialFolder(2), "kelie-capture-" + new Date().getTime() + ".pdf");
    var f = fso.CreateTextFile(target, true);
    f.Write("old");
    f.Close();
    expect.eq(o.CloseChildDialogByButtonAsync("&Print", 100, 100), -1);
    o.ObtainBrowserObject().ExecWB(6, 1);  // returns once the prompt has closed
    var moved = false;
    for (var i = 0; i < 50 && !moved; i++) {
        try {
            moved = o.PDFSaveToFile(target, 0, 0) === 0;
        } catch (e) {
            sleep(100);  // not written yet
        }
    }
    expect.ok(moved, "moved");
    var text = expect.readText(target);
    expect.eq(text.substring(0, 8), "%PDF-1.4", "a PDF");
    expect.ok(text.indexOf("(Policy)") > 0, "of the page");
    expect.ok(/%%EOF\s*$/.test(text), "whole");
    fso.DeleteFile(target);

    // Cancel at the prompt prints nothing.
    expect.eq(o.CloseChildDialogByButtonAsync("Cancel", 100, 100), -1);
    o.ObtainBrowserObject().ExecWB(6, 1);
    sleep(800);
    expect.eq(hex(expect.throws(function () { o.PDFSaveToFile(target, 0, 0); }).number), "0x80070057", "no capture");
    expect.ok(!fso.FileExists(target), "no target");
    release(o = null);
});

