// The browser automation object driving the browser stand-in from JScript, as playback scripts
// drive Internet Explorer: a browser created through COM navigates by GET and POST (what the
// service stand-in receives is checked there), then the lookups find its window, tab, documents,
// frames and browser. Every browser is closed at the end of its test.
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");

var E_UNEXPECTED = "0x8000ffff", E_INVALIDARG = "0x80070057";

// A page source is a byte string: two bytes to a JScript character. The bytes as characters.
function bytes(source) {
    var out = "";
    for (var i = 0; i < source.length; i++) {
        var c = source.charCodeAt(i);
        out += String.fromCharCode(c & 0xff);
        if (c >> 8) out += String.fromCharCode(c >> 8);
    }
    return out;
}

var UNIQUE = String(new Date().getTime());

test("GET and POST reach the service as the script gave them", function () {
    control("reset", "");
    serve("/kelie/page", "<html><head><title>Kelie page</title></head><body>hello kelie</body></html>");
    serve("/kelie/form", "<html><head><title>Kelie form</title></head><body>posted</body></html>");
    var o = newBrowser();
    var source = bytes(o.HTTPGet(server + "/kelie/page?secret=1", 15000));
    expect.ok(source.indexOf("hello kelie") >= 0, "page source: " + source);
    expect.eq(last("/kelie/page", "query"), "secret=1");
    expect.eq(o.BrowserIdle(), 1);

    var posts = [
        ["a=1 2\nb=x&y", "a=1+2&b=x%26y"],
        ["a=1\n", "a=1"],
        ["c=%41%zz\u00e9+\r", "c=%41%25zz%E9+%0D"]
    ];
    for (var i = 0; i < posts.length; i++) {
        source = bytes(o.HTTPPost(server + "/kelie/form", posts[i][0], 15000));
        expect.ok(source.indexOf("posted") >= 0, "POST " + i + " page");
        expect.eq(last("/kelie/form", "method"), "POST", "POST " + i);
        expect.eq(last("/kelie/form", "body"), posts[i][1], "POST " + i + " body");
        expect.eq(last("/kelie/form", "header:Content-Type"), "application/x-www-form-urlencoded", "POST " + i);
    }
    o.HTTPPost(server + "/kelie/form", "", 15000);
    expect.eq(last("/kelie/form", "method"), "GET", "empty arguments");
    expect.throwsCode(function () { o.HTTPPost(server + "/kelie/form", "name=\u4e2d", 1000); }, E_INVALIDARG, "outside the code page");
    expect.eq(last("/kelie/form", "method"), "GET", "nothing sent");

    var proxy = o.ObtainBrowserObject();
    expect.eq(proxy.LocationURL, server + "/kelie/form");
    expect.throwsCode(function () { o.CreateBrowser(false); }, E_UNEXPECTED, "second CreateBrowser");
    expect.throwsCode(function () { o.AttachBrowser(proxy); }, E_UNEXPECTED, "AttachBrowser while attached");
    expect.eq(proxy.LocationURL, server + "/kelie/form", "the first browser stays");
    o = null;
    proxy = null;
    release();
});

test("bad addresses end within their time and leave the object usable", function () {
    serve("/kelie/gone", "<html><body>no such page</body></html>", 404);
    serve("/kelie/broken", "<html><body>server trouble</body></html>", 500);
    control("answer", "path=/kelie/silent&delay_ms=8000", "late");
    var o = newBrowser();
    var urls = ["", "javascript:void(0)", "http://localhost:1/", server + "/kelie/gone", server + "/kelie/broken",
                server + "/kelie/silent", server + "/kelie/page?" + new Array(4097).join("q")];
    for (var i = 0; i < urls.length; i++) {
        try {
            o.HTTPGet(urls[i], 1000);
        } catch (e) {
            expect.ok(e.number !== 0, "url " + i + " failed with its reason");
        }
    }
    expect.ok(bytes(o.HTTPGet(server + "/kelie/gone", 15000)).indexOf("no such page") >= 0, "the 404 page is shown");
    expect.ok(bytes(o.HTTPGet(server + "/kelie/page", 15000)).indexOf("hello kelie") >= 0, "still usable");
    o = null;
    release();
});

test("the lookups find the window, tab, documents, frames and browser", function () {
    var title = "Kelie frames " + UNIQUE;
    serve("/kelie/frames", "<html><head><title>" + title + "</title></head><frameset cols=\"*,*\">" +
          "<frame name=\"left\" src=\"/kelie/left\"><frame name=\"right\" src=\"/kelie/right\"></frameset></html>");
    serve("/kelie/left", "<html><head><title>left</title></head><body>left side</body></html>");
    serve("/kelie/right", "<html><head><title>right</title></head><body>Right-Only-Text " + UNIQUE + "</body></html>");
    var o = newBrowser();
    o.HTTPGet(server + "/kelie/frames", 15000);

    var finder = new ActiveXObject("KelIEBase.NetIEEmulator");
    finder.SearchAllProcesses = true;
    var browser = finder.GetBOByTitle(title.toUpperCase());
    expect.ok(browser !== null, "browser by title");
    finder.FindByStart = true;
    expect.eq(finder.GetBOByTitle(UNIQUE), null, "FindByStart: the title must begin with it");
    expect.ok(finder.GetBOByTitle("kelie frames") !== null, "FindByStart");

    var doc = finder.GetDocByTitle(title);
    expect.eq(doc.title, title);
    expect.eq(finder.GetDocByTitle(title, "right").URL, server + "/kelie/right");
    expect.eq(finder.GetFrameDoc(doc, 0).URL, server + "/kelie/left");
    expect.eq(finder.GetFrameDoc(doc, "nosuch"), null, "unknown name");
    expect.eq(finder.GetFrameDoc(doc, 99), null, "index out of range");
    var badIds = [["an empty name", ""], ["a boolean", true], ["a real", 1.5]];
    for (var i = 0; i < badIds.length; i++)
        expect.throwsCode(function () { finder.GetFrameDoc(doc, badIds[i][1]); }, E_INVALIDARG, badIds[i][0]);
    expect.eq(finder.GetDocByTitle(title, "").title, title, "an empty FrameID takes the document");

    expect.eq(finder.GetDocByContents("right-only-text " + UNIQUE).URL, server + "/kelie/right");
    expect.ok(finder.GetBOByContents("Right-Only-Text " + UNIQUE) !== null, "exact case");
    expect.eq(finder.GetBOByContents("right-only-text " + UNIQUE), null, "other case");
    expect.ok(finder.GetBOByDocument(doc) !== null, "browser of the document");
    expect.ok(finder.GetTopBrowser(finder.GetFrameDoc(doc, "right")) !== null, "top browser of a frame");

    var tab = finder.GetTabHWND(browser);
    expect.ok(tab !== 0, "tab window");
    expect.ok(finder.GetWindowByHandle(tab) !== null, "HTML window of the tab");

    var attached = new ActiveXObject("KelIEBase.NetIEEmulator");
    attached.AttachBrowser(browser);
    expect.throwsCode(function () { attached.AttachBrowser(browser); }, E_UNEXPECTED, "second attach");
    expect.eq(attached.GetDocByTitle("").title, title, "the attached browser's document");
    // Title searches keep to the attached browser's process, not the script's.
    expect.ok(attached.GetBOByTitle(title) !== null, "title search in the browser's process");
    var again = new ActiveXObject("KelIEBase.NetIEEmulator");
    again.AttachBrowser(tab);
    expect.eq(again.ObtainBrowserObject().LocationURL, server + "/kelie/frames", "attached by window handle");
    attached = again = finder = browser = doc = null;
    o = null;
    release();
});

test("a browser started by path opens the blank page of the service's host", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    o.CloseIEOnLaunch(true);
    o.CreateBrowser(true);
    var proxy = o.ObtainBrowserObject();
    expect.eq(proxy.LocationURL, "http://corv-service.test/blank.html");
    expect.eq(last("/blank.html", "host").toLowerCase().indexOf("corv-service.test"), 0, "served through the proxy");
    expect.ok(proxy.HWND !== 0, "its window");
    expect.ok(bytes(o.HTTPGet(server + "/kelie/page", 15000)).indexOf("hello kelie") >= 0, "then navigates");
    expect.throwsCode(function () { o.CreateBrowser(true); }, E_UNEXPECTED, "second CreateBrowser");
    o = proxy = null;
    release();
});
