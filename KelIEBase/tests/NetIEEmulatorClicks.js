// Clicks as a playback script makes them: links by their address and elements by an attribute,
// on the browser stand-in; where a click leads is seen by the service stand-in.
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");

var E_INVALIDARG = "0x80070057";

function waitFor(path, n) { return Number(control("wait", "path=" + path + "&count=" + n + "&timeout_ms=15000")); }
function count(path) { return Number(control("count", "path=" + path)); }

var PAGE = "<html><head><title>Clicks</title></head><body>" +
    "<a href=\"/kelie/clicks/plain\">no tab index</a>" +
    "<a href=\"/kelie/clicks/ten\" tabindex=\"10\">ten</a>" +
    "<a href=\"/kelie/clicks/two\" tabindex=\"2\">two</a>" +
    "<a href=\"/kelie/clicks/target?x=1\" id=\"rel\">relative</a>" +
    "<form name=\"First\" method=\"post\" action=\"/kelie/clicks/first\"><input name=\"go\" type=\"submit\" value=\"1\">" +
    "<input type=\"checkbox\" name=\"remember\"></form>" +
    "<form name=\"second\" method=\"post\" action=\"/kelie/clicks/second\"><input name=\"go\" type=\"submit\" value=\"2\">" +
    "<select name=\"pick\"><option value=\"p\">P</option></select></form>" +
    "</body></html>";

function load(o) {
    o.HTTPGet(server + "/kelie/clicks/page", 15000);
    control("clear", "", "");
}

test("links are found by their full address, or by its end with matchtail", function () {
    control("reset", "", "");
    serve("/kelie/clicks/page", PAGE);
    serve("/kelie/clicks/*", "<html><body>clicked</body></html>");
    var o = newBrowser();
    load(o);
    expect.eq(o.ClickAnchorByHREF("", "/kelie/clicks/target?x=1", 0), -2, "a relative address is not the href");
    expect.eq(count("/kelie/clicks/target"), 0, "nothing clicked");
    expect.eq(o.ClickAnchorByHREF("", "/kelie/clicks/target?x=1", 1), 0, "matchtail 1");
    expect.eq(waitFor("/kelie/clicks/target", 1), 1, "the link was followed");
    expect.eq(last("/kelie/clicks/target", "query"), "x=1");
    load(o);
    expect.eq(o.ClickAnchorByHREF("", server + "/kelie/clicks/ten", 0), 0, "the full address");
    expect.eq(waitFor("/kelie/clicks/ten", 1), 1);
    load(o);
    expect.eq(o.ClickAnchorByHREF("", "/KELIE/clicks/ten", 1), -2, "case matters");
    expect.throwsCode(function () { o.ClickAnchorByHREF("", "/\u4e2d", 1); }, E_INVALIDARG, "outside the code page");
    o = null;
    release();
});

test("elements by attribute: integers by prefix, strings exactly, forms by name", function () {
    var o = newBrowser();
    var cases = [
        // what, form name (undefined: ClickElementByAttribute), tag, attribute, value, status, path reached
        ["integer 10 matches 1", undefined, "A", "tabindex", "1", 0, "/kelie/clicks/ten"],
        ["an empty value matches the first integer", undefined, "a", "tabindex", "", 0, "/kelie/clicks/ten"],
        ["2 matches only 2", undefined, "A", "tabindex", "2", 0, "/kelie/clicks/two"],
        ["a string exactly", undefined, "A", "id", "rel", 0, "/kelie/clicks/target"],
        ["no such value", undefined, "A", "id", "re", -2, null],
        ["no such attribute", undefined, "A", "title", "x", -2, null],
        ["no such tag", undefined, "BUTTON", "name", "go", -2, null],
        ["INPUT by name in any form", undefined, "INPUT", "name", "go", 0, "/kelie/clicks/first"],
        ["the form by name, other case", "SECOND", "INPUT", "name", "go", 0, "/kelie/clicks/second"],
        ["an empty form name matches nothing", "", "INPUT", "name", "go", -2, null],
        ["a form that is not there", "third", "INPUT", "name", "go", -2, null],
        ["only INPUT and SELECT count for a form", "second", "A", "tabindex", "1", -2, null]
    ];
    for (var i = 0; i < cases.length; i++) {
        var c = cases[i];
        load(o);
        var status = c[1] === undefined ? o.ClickElementByAttribute("", c[2], c[3], c[4])
                                        : o.ClickFormElementByAttribute("", c[1], c[2], c[3], c[4]);
        expect.eq(status, c[5], c[0] + ": status");
        if (c[6] !== null) expect.eq(waitFor(c[6], 1), 1, c[0] + ": reached " + c[6]);
    }
    expect.throwsCode(function () { o.ClickElementByAttribute("", "A", "id", "\u4e2d"); }, E_INVALIDARG, "outside the code page");
    o = null;
    release();
});

test("a click toggles a check box; the submit sends it", function () {
    var o = newBrowser();
    load(o);
    expect.eq(o.ClickElementByAttribute("", "INPUT", "name", "remember"), 0, "checked");
    expect.eq(o.ClickFormElementByAttribute("", "first", "INPUT", "name", "go"), 0);
    expect.eq(waitFor("/kelie/clicks/first", 1), 1);
    expect.eq(last("/kelie/clicks/first", "body"), "go=1&remember=on");
    load(o);
    o.ClickElementByAttribute("", "INPUT", "name", "remember");
    o.ClickElementByAttribute("", "INPUT", "name", "remember");
    o.ClickFormElementByAttribute("", "first", "INPUT", "name", "go");
    expect.eq(waitFor("/kelie/clicks/first", 1), 1);
    expect.eq(last("/kelie/clicks/first", "body"), "go=1", "clicked twice: unchecked");
    o = null;
    release();
});
