// The browser automation object from JScript, as playback scripts use it, before any browser is
// attached: its flags, its refusals of bad input and its proxy.
var PROGIDS = ["KelIEBase.NetIEEmulator", "KelIEBase.NetIEEmulator.1"];

var E_UNEXPECTED = "0x8000ffff", E_INVALIDARG = "0x80070057", E_NOTIMPL = "0x80004001";

test("a new object's flags", function () {
    for (var i = 0; i < PROGIDS.length; i++) {
        var o = new ActiveXObject(PROGIDS[i]);
        expect.eq(o.SearchIETabs, true, PROGIDS[i]);
        expect.eq(o.SearchAllProcesses, false);
        expect.eq(o.FindByStart, false);
        expect.eq(o.Visible, true, "Visible without a browser");
    }
    var names = ["SearchIETabs", "SearchAllProcesses", "FindByStart"];
    for (var n = 0; n < names.length; n++) {
        o[names[n]] = true;
        expect.eq(o[names[n]], true, names[n]);
        o[names[n]] = false;
        expect.eq(o[names[n]], false, names[n]);
    }
});

test("without a browser: idle, and no navigation, wait or document", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    expect.eq(o.BrowserIdle(), 1);
    expect.throwsCode(function () { o.WaitForBrowser(0, 0); }, E_UNEXPECTED, "WaitForBrowser");
    expect.throwsCode(function () { o.HTTPGet("http://localhost/", 0); }, E_UNEXPECTED, "HTTPGet");
    expect.throwsCode(function () { o.HTTPPost("http://localhost/", "a=1", 0); }, E_UNEXPECTED, "HTTPPost");
    expect.throwsCode(function () { o.GetDocByTitle(""); }, E_UNEXPECTED, "GetDocByTitle");
    expect.eq(o.GetBOByTitle("no window has this title 7f3e"), null);
    expect.eq(o.GetBOByContents("no page has this text 7f3e"), null);
    var notADocument = new ActiveXObject("Scripting.Dictionary");
    expect.eq(o.GetBOByDocument(notADocument), null);
    expect.throwsCode(function () { o.GetDocByContents(""); }, E_INVALIDARG, "GetDocByContents");
    expect.throwsCode(function () { o.GetFrameDoc(notADocument, 0); }, E_INVALIDARG, "GetFrameDoc");
    expect.eq(o.IsURLProtectedMode(""), false);
    expect.eq(o.IsURLProtectedMode("http://localhost/"), false);
});

test("the proxy answers E_UNEXPECTED while no browser is held, and keeps its object alive", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    var proxy = o.ObtainBrowserObject();
    o = null;
    CollectGarbage();
    expect.throwsCode(function () { proxy.Navigate("http://localhost/"); }, E_UNEXPECTED, "Navigate");
    expect.throwsCode(function () { return proxy.LocationURL; }, E_UNEXPECTED, "LocationURL");
    expect.throwsCode(function () { return proxy.HWND; }, E_UNEXPECTED, "HWND");
});

test("AttachBrowser refuses what leads to no browser", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    var cases = [
        ["a BSTR", "12345"],
        ["VT_NULL", null],
        ["a boolean", true],
        ["a Dictionary", new ActiveXObject("Scripting.Dictionary")],
        ["a window that does not exist", 0x7ffffff0]
    ];
    for (var i = 0; i < cases.length; i++)
        expect.throwsCode(function () { o.AttachBrowser(cases[i][1]); }, E_INVALIDARG, cases[i][0]);
    expect.eq(o.BrowserIdle(), 1, "still detached");
});

test("text outside the ANSI code page is refused", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    expect.throwsCode(function () { o.GetBOByTitle("\u4e2d\u6587"); }, E_INVALIDARG, "title");
    expect.throwsCode(function () { o.CreateBrowserAtURL("http://localhost/\u4e2d"); }, E_INVALIDARG, "URL");
});

test("forms and clicks without a browser find no document", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    expect.eq(o.FormFill(0, "a=1"), -1, "FormFill");
    expect.eq(o.FormFill("", ""), -1, "FormFill of the document");
    expect.eq(o.ClickAnchorByHREF(0, "x", 0), -1, "ClickAnchorByHREF");
    expect.eq(o.ClickElementByAttribute("", "A", "id", "x"), -1, "ClickElementByAttribute");
    expect.eq(o.ClickFormElementByAttribute("", "f", "INPUT", "name", "x"), -1, "ClickFormElementByAttribute");
});

test("page buffers and captures without a browser", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    var E_POINTER = "0x80004003", E_OUTOFMEMORY = "0x8007000e";
    expect.ok(!o.FrameBuffer(0), "FrameBuffer gives no text");
    expect.ok(!o.FrameBuffer("nosuchframe"), "FrameBuffer by name gives no text");
    var notADocument = new ActiveXObject("Scripting.Dictionary");
    expect.throwsCode(function () { o.GetDocPageBuffer(notADocument); }, E_POINTER, "GetDocPageBuffer");
    expect.throwsCode(function () { o.GetDocPageBufferWithFrames(notADocument); }, E_OUTOFMEMORY, "GetDocPageBufferWithFrames");
    expect.throwsCode(function () { o.GetIEBOPageBuffer(notADocument); }, E_INVALIDARG, "GetIEBOPageBuffer");
    expect.throwsCode(function () { o.PDFSaveToFile("", 0, 0); }, E_INVALIDARG, "empty name");
    expect.throwsCode(function () { o.PDFSaveToFile("C:\\\u4e2d.pdf", 0, 0); }, E_INVALIDARG, "name outside the code page");
});
