// The stand-in browser as a script drives it: created by ProgID, navigated, waited for, read
// through IDispatch (the registered type libraries) and quit.
var shell = new ActiveXObject("WScript.Shell");
// Wine's ExpandEnvironmentStrings counts the closing NUL into the text.
function env(name) { return shell.ExpandEnvironmentStrings("%" + name + "%").replace(/\u0000/g, ""); }
var server = env("CORV_STUB_HTTP_URL");

function http(method, url, body) {
    var x = new ActiveXObject("MSXML2.XMLHTTP");
    x.open(method, url, false);
    x.send(body === undefined ? null : body);
    return x;
}
function answer(path, body) {
    var x = new ActiveXObject("MSXML2.XMLHTTP");
    x.open("POST", server + "/__control/answer?path=" + encodeURIComponent(path) +
           "&header=" + encodeURIComponent("Content-Type: text/html"), false);
    x.send(body);
    expect.eq(x.status, 200, "answer set");
}

// Waits by the clock (WScript.Sleep is a stub under Wine) until the browser has finished.
function waitIdle(ie) {
    var end = new Date().getTime() + 30000;
    while (new Date().getTime() < end) {
        if (!ie.Busy && ie.ReadyState == 4) return true;
        http("GET", server + "/__control/ping");  // a short pause that lets the browser work
    }
    return false;
}

test("a browser by ProgID navigates and shows the page through its document", function () {
    answer("/js/page", "<html><head><title>Script Page</title></head><body>Hello <b>there</b></body></html>");
    var ie = new ActiveXObject("InternetExplorer.Application");
    try {
        ie.Navigate(server + "/js/page");
        expect.ok(waitIdle(ie), "the page completes");
        expect.eq(ie.LocationURL, server + "/js/page", "LocationURL");
        expect.eq(ie.LocationName, "Script Page", "LocationName");
        var doc = ie.Document;
        expect.eq(doc.title, "Script Page", "title");
        expect.eq(doc.readyState, "complete", "readyState");
        expect.eq(doc.frames.length, 0, "no frames");
        expect.ok(doc.documentElement.innerHTML.indexOf("Hello <b>there</b>") >= 0, "innerHTML");
        expect.ok(ie.HWND != 0, "a window of its own");
        ie.Visible = true;
        expect.eq(ie.Visible, true, "Visible");
    } finally {
        ie.Quit();
    }
});

test("a method the stand-in does not have fails as not implemented", function () {
    var ie = new ActiveXObject("InternetExplorer.Application");
    try {
        var e = expect.throws(function () { ie.GoHome(); });
        expect.eq(e.number >>> 0, 0x80004001, "E_NOTIMPL");
    } finally {
        ie.Quit();
    }
});

test("a script reads and changes a page's controls by name, and a form's submit sends them", function () {
    answer("/js/form", "<html><head><title>Form</title></head><body><a href=\"next?x=1\">next</a>" +
           "<form name=\"f\" action=\"/js/sent\"><input name=\"q\" value=\"a b\">" +
           "<input type=\"checkbox\" name=\"c\" tabindex=\"12\"><select name=\"s\"><option>one</option>" +
           "<option value=\"2\" selected>two</option></select><textarea name=\"t\">\nold &amp; new</textarea></form></body></html>");
    var ie = new ActiveXObject("InternetExplorer.Application");
    try {
        ie.Navigate(server + "/js/form");
        expect.ok(waitIdle(ie), "the page completes");
        var doc = ie.Document;
        expect.eq(doc.links.length, 1, "links");
        expect.eq(doc.links.item(0).href, server + "/js/next?x=1", "href is absolute");
        var form = doc.forms.item("f");
        expect.eq(form.length, 4, "the form's controls");
        expect.eq(form.item(0).value, "a b", "input value");
        var box = form.item("c");
        expect.eq(box.tagName, "INPUT");
        expect.eq(box.getAttribute("tabindex", 2), 12, "an integer attribute");
        expect.eq(box.getAttribute("title", 2), null, "a missing one");
        box.click();
        expect.eq(box.checked, true, "click checks the box");
        var list = form.item(2);
        expect.eq(list.selectedIndex, 1, "the option marked selected");
        expect.eq(list.item(0).text, "one", "option text");
        expect.eq(doc.getElementsByTagName("TEXTAREA").item(0).value, "old & new", "text area content");
        form.item(0).value = "changed";
        form.submit();
        expect.ok(waitIdle(ie), "the answer completes");
        expect.eq(ie.LocationURL, server + "/js/sent?q=changed&c=on&s=2&t=old+%26+new", "sent by GET");
    } finally {
        ie.Quit();
    }
});
