// The automation object answering the browser stand-in's dialogs as playback scripts do: a page
// whose answer brings up a dialog on load stays interactive until a button is pressed; the press
// and minimising are read back from the stand-in's journal.
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");
var journalPath = shell.RegRead("HKCU\\Software\\CorvTest\\IEStandIn\\JournalPath");

var E_INVALIDARG = "0x80070057";

// A page whose answer asks the stand-in for a dialog on load ("OK|Cancel:text").
function serveDialogPage(path, dialog) {
    control("answer", "path=" + path + "&header=Content-Type:%20text/html&header=X-Stand-In:%20dialog=" +
        encodeURIComponent(dialog), "<html><head><title>Dialog page</title></head><body>asks</body></html>");
}
// Journal lines of the stand-ins written since the mark, without their process id.
function journalMark() { return expect.readText(journalPath).length; }
function journalSince(mark) {
    var lines = expect.readText(journalPath).substring(mark).split("\r\n"), out = [];
    for (var i = 0; i < lines.length; i++) if (lines[i]) out.push(lines[i].replace(/^\d+ /, ""));
    return out;
}
function dialogLines(mark) {
    var lines = journalSince(mark), out = [];
    for (var i = 0; i < lines.length; i++) if (lines[i].indexOf("dialog ") === 0) out.push(lines[i]);
    return out.join(";");
}
// Until the condition holds or about 10 s have passed.
function waitFor(cond) {
    for (var i = 0; i < 100 && !cond(); i++) sleep(100);
    return cond();
}

// Opens the page and returns once its dialog is up (the page stays interactive meanwhile).
function openDialogPage(o, path, dialog) {
    serveDialogPage(path, dialog);
    var mark = journalMark();
    o.HTTPGet(server + path, 0);
    expect.ok(waitFor(function () { return dialogLines(mark).indexOf("dialog show") >= 0; }), "dialog shown");
    expect.eq(o.BrowserIdle(), 0, "page held while the dialog is up");
    return mark;
}

test("a dialog on load is answered by its button's caption", function () {
    control("reset", "");
    var o = newBrowser();
    var cases = [
        // dialog, caption pressed, status, journal
        ["OK|Cancel:Leave the page?", "Cancel", 0, "dialog show Message from webpage;dialog press Cancel"],
        ["OK:Saved", "OK", 0, "dialog show Message from webpage;dialog press OK"],
        ["&Yes|&No:Replace?", "&No", 0, "dialog show Message from webpage;dialog press &No"],
        ["|Cancel:A button without a caption", "", 0, "dialog show Message from webpage;dialog press "]
    ];
    for (var i = 0; i < cases.length; i++) {
        var mark = openDialogPage(o, "/kelie/dialog" + i, cases[i][0]);
        expect.eq(o.CloseChildDialogByButton(cases[i][1]), cases[i][2], "case " + i);
        expect.eq(dialogLines(mark), cases[i][3], "case " + i);
        expect.ok(o.WaitForBrowser(0, 10000).length > 0, "case " + i + ": the page completes");
    }
    release(o = null);
});

test("a caption that no button has leaves the dialog; an empty one minimises it", function () {
    control("reset", "");
    var o = newBrowser();
    var mark = openDialogPage(o, "/kelie/nobutton", "OK|Cancel:Sure?");
    expect.eq(o.CloseChildDialogByButton("Nope"), -1, "no such button");
    expect.eq(o.CloseChildDialogByButton("ok"), -1, "case matters");
    expect.eq(o.CloseChildDialogByButton(""), 2, "minimised");
    expect.ok(waitFor(function () { return dialogLines(mark).indexOf("dialog minimised") >= 0; }), "journal");
    expect.eq(o.BrowserIdle(), 0, "the dialog is still there");
    expect.eq(o.CloseChildDialogByButton("OK"), 0, "then closed");
    expect.eq(dialogLines(mark), "dialog show Message from webpage;dialog minimised;dialog press OK");
    expect.eq(o.CloseChildDialogByButton("OK"), -1, "no dialog left");
    release(o = null);
});

test("an asynchronous request presses the button of a dialog that comes later", function () {
    control("reset", "");
    var o = newBrowser();
    serveDialogPage("/kelie/later", "OK|Cancel:Later");
    var mark = journalMark();
    // Up to 30 s of attempts (the press comes as soon as the dialog is up): a loaded 32-bit Wine
    // under qemu was seen to take over 10 s from the request to the page's dialog.
    expect.eq(o.CloseChildDialogByButtonAsync("Cancel", 100, 300), -1, "status before the answer");
    // The thread presses while this call waits for the page.
    expect.ok(o.HTTPGet(server + "/kelie/later", 45000).length > 0, "the page completes");
    expect.eq(dialogLines(mark), "dialog show Message from webpage;dialog press Cancel");

    // No attempts: the thread ends at once and the dialog stays up.
    mark = openDialogPage(o, "/kelie/noattempts", "OK:Stays");
    expect.eq(o.CloseChildDialogByButtonAsync("OK", 0, 0), -1, "retries 0");
    expect.eq(o.CloseChildDialogByButtonAsync("OK", 0, -5), -1, "negative retries");
    sleep(500);
    expect.eq(dialogLines(mark), "dialog show Message from webpage", "nothing pressed");
    expect.eq(o.CloseChildDialogByButton("OK"), 0);
    expect.throwsCode(function () { o.CloseChildDialogByButtonAsync("", 10, 1); }, E_INVALIDARG, "empty caption");
    release(o = null);
});

test("a dialog that a click opens holds the click until the asynchronous request presses", function () {
    control("reset", "");
    control("answer", "path=/kelie/clickpage&header=Content-Type:%20text/html",
        '<html><head><title>Click page</title></head><body><a id="go" href="/kelie/after" ' +
        'data-stand-in-dialog="OK|Cancel:Leave this page?">go</a></body></html>');
    control("answer", "path=/kelie/after&header=Content-Type:%20text/html",
        "<html><head><title>After</title></head><body>after</body></html>");
    var o = newBrowser();
    o.HTTPGet(server + "/kelie/clickpage", 15000);
    var mark = journalMark();
    expect.eq(o.CloseChildDialogByButtonAsync("OK", 100, 100), -1);
    expect.eq(o.ClickElementByAttribute("", "A", "id", "go"), 0, "clicked");
    expect.eq(dialogLines(mark), "dialog show Message from webpage;dialog press OK", "pressed before the click returned");
    o.WaitForBrowser(0, 15000);
    expect.eq(o.ObtainBrowserObject().LocationName, "After", "the link was followed");
    release(o = null);
});

test("without a browser the dialog methods find nothing", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    expect.eq(o.CloseChildDialogByButton("OK"), -1);
    expect.throwsCode(function () { o.CloseChildDialogByButtonAsync("OK", 10, 1); }, E_INVALIDARG, "async");
    expect.eq(o.DoBasicAuthorizationPopup(0, "", "u", "p"), -1, "logon");
});

test("after the browser has gone the dialog methods find nothing", function () {
    control("reset", "");
    var o = newBrowser();
    o.ObtainBrowserObject().Quit();
    sleep(1000);
    expect.eq(o.CloseChildDialogByButton("OK"), -1);
    expect.throwsCode(function () { o.CloseChildDialogByButtonAsync("OK", 10, 1); }, E_INVALIDARG, "async");
    expect.eq(o.DoBasicAuthorizationPopup(-200, "", "u", "p"), -1, "logon");
    release(o = null);
});
