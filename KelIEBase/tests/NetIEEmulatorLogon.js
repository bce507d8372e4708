// The automation object typing a logon into the browser stand-in's logon box, in each of the
// layouts Windows draws it in: what counts is the Authorization header the carrier (the service
// stand-in's basic handler) receives, and the page that follows.
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");
var journalPath = shell.RegRead("HKCU\\Software\\CorvTest\\IEStandIn\\JournalPath");

function account(user, password) {
    http("POST", server + "/__control/account", '{"username": "' + user + '", "pwd": "' + password + '"}',
        "application/json");
}
function journalMark() { return expect.readText(journalPath).length; }
function journalHas(mark, text) { return expect.readText(journalPath).substring(mark).indexOf(text) >= 0; }
function waitFor(cond) {
    for (var i = 0; i < 100 && !cond(); i++) sleep(100);
    return cond();
}

// Base64 of a text whose characters are single bytes (cp1252 below 0x100).
function base64(text) {
    var table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", out = "";
    for (var i = 0; i < text.length; i += 3) {
        var n = (text.charCodeAt(i) << 16) | ((text.charCodeAt(i + 1) || 0) << 8) | (text.charCodeAt(i + 2) || 0);
        out += table.charAt(n >> 18 & 63) + table.charAt(n >> 12 & 63) +
            (i + 1 < text.length ? table.charAt(n >> 6 & 63) : "=") + (i + 2 < text.length ? table.charAt(n & 63) : "=");
    }
    return out;
}

var USER = "amy", PASSWORD = "s3:cr\u00e9t p";
var WELCOME = "<html><head><title>Carrier home</title></head><body>welcome amy</body></html>";

// A carrier page behind Basic authentication whose logon box has the layout.
function serveLogonPage(path, layout) {
    control("answer", "path=" + path + "&handler=basic&header=Content-Type:%20text/html&header=X-Stand-In:%20logon=" +
        layout, WELCOME);
}
// Opens the page and returns once its logon box is up.
function openLogonPage(o, path, layout) {
    serveLogonPage(path, layout);
    var mark = journalMark();
    o.HTTPGet(server + path, 0);
    expect.ok(waitFor(function () { return journalHas(mark, "dialog show"); }), layout + ": logon box shown");
    return mark;
}

test("each layout of the logon box carries the logon to the carrier", function () {
    control("reset", "");
    account(USER, PASSWORD);
    var o = newBrowser();
    var layouts = ["vista", "vista-peer", "xp", "xp-confirm"];
    for (var i = 0; i < layouts.length; i++) {
        var path = "/kelie/logon/" + layouts[i];
        openLogonPage(o, path, layouts[i]);
        expect.eq(o.DoBasicAuthorizationPopup(15000, "ignored", USER, PASSWORD), 0, layouts[i]);
        expect.ok(o.WaitForBrowser(0, 15000).length > 0, layouts[i] + ": page");
        expect.eq(o.ObtainBrowserObject().LocationName, "Carrier home", layouts[i]);
        expect.eq(last(path, "header:Authorization"), "Basic " + base64(USER + ":" + PASSWORD), layouts[i]);
        expect.eq(last(path, "answer_status"), "200", layouts[i]);
    }
    release(o = null);
});

test("a wrong logon brings the box back; Cancel shows the refusal", function () {
    control("reset", "");
    account(USER, "right");
    var o = newBrowser();
    var path = "/kelie/logon/again";
    var mark = openLogonPage(o, path, "xp");
    expect.eq(o.DoBasicAuthorizationPopup(15000, "", USER, "wrong"), 0, "answered");
    expect.ok(waitFor(function () { return control("count", "path=" + path) === "2"; }), "sent again");
    expect.eq(o.DoBasicAuthorizationPopup(15000, "", USER, "right"), 0, "answered again");
    expect.ok(o.WaitForBrowser(0, 15000).length > 0, "page");
    expect.eq(last(path, "answer_status"), "200");

    openLogonPage(o, "/kelie/logon/cancel", "xp");
    expect.eq(o.CloseChildDialogByButton("Cancel"), 0, "cancelled");
    var page = o.WaitForBrowser(0, 15000);
    expect.eq(o.ObtainBrowserObject().LocationName, "401 Unauthorized", "the refusal is shown: " + page.length);
    release(o = null);
});

test("without a logon box one pass gives up at once", function () {
    control("reset", "");
    var o = newBrowser();
    var start = new Date().getTime();
    expect.eq(o.DoBasicAuthorizationPopup(0, "", USER, PASSWORD), -1, "popupwait 0");
    expect.eq(o.DoBasicAuthorizationPopup(-1000, "", USER, PASSWORD), -1, "negative popupwait");
    expect.eq(o.DoBasicAuthorizationPopup(400, "", USER, PASSWORD), -1, "a few passes");
    expect.ok(new Date().getTime() - start < 5000, "no long wait");
    release(o = null);
});
