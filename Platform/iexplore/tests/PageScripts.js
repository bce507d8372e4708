// The stand-in runs a page's inline scripts with Wine's JScript once the page is complete, hosted
// as Internet Explorer hosts it: the page's window is the global object, ActiveX objects may be
// created, and an object a script creates finds the page through its site. What a page's script
// did comes back as requests it sends to the service stand-in, and as journal lines.
var shell = new ActiveXObject("WScript.Shell");
function env(name) { return shell.Environment("PROCESS")(name); }
var server = env("CORV_STUB_HTTP_URL");
var settings = "HKCU\\Software\\CorvTest\\IEStandIn\\";
var journalPath = shell.RegRead(settings + "JournalPath");

// The journal's lines from a mark (its length before) on, read while the stand-ins write it.
function journalSince(mark) {
    for (var i = 0; i < 20; i++) {
        try { return JSTest.readText(journalPath).substring(mark); } catch (e) { sleep(50); }
    }
    return "";
}
function journalMark() { return JSTest.readText(journalPath).length; }
// Waits until a journal line after the mark matches pattern; the match (null on time-out).
function waitJournal(mark, pattern) {
    var end = new Date().getTime() + 30000;
    while (new Date().getTime() < end) {
        var found = pattern.exec(journalSince(mark));
        if (found) return found;
        sleep(100);
    }
    return null;
}
function escaped(text) { return text.replace(/[.?*+^$()\[\]{}|\\\/]/g, "\\$&"); }
// A script function that posts its text to path (relative to the page: MSXML takes the page's
// address from the script's site).
function poster(path) {
    return "function post(text) {\n" +
           "  var request = new ActiveXObject(\"MSXML2.XMLHTTP\");\n" +
           "  request.open(\"POST\", \"" + path + "\", false);\n" +
           "  request.send(text);\n" +
           "}\n";
}
// Opens a browser at url, waits until the scripts of the page at finalUrl (url when not given)
// have run, and quits it: how many ran there, and the journal's lines.
function runPage(url, finalUrl) {
    var mark = journalMark();
    var ie = new ActiveXObject("InternetExplorer.Application");
    try {
        ie.Navigate(url);
        var done = waitJournal(mark, new RegExp("^\\d+ scripts (\\d+) " + escaped(finalUrl || url) + "\\r?$", "m"));
        expect.ok(done !== null, "the scripts ran at " + (finalUrl || url));
        return { ran: Number(done[1]), journal: journalSince(mark) };
    } finally {
        ie.Quit();
    }
}

test("a page's script posts its URL and a computed value with MSXML2.XMLHTTP to a relative URL", function () {
    control("reset", "");
    serve("/js/scripted", "<html><head><title>Scripted</title><script>\n" + poster("/js/posted") +
          "post(document.URL + \"|\" + (6 * 7) + \"|\" + document.title);\n</script></head><body>x</body></html>");
    var url = server + "/js/scripted?KEY=CVL_1";
    var page = runPage(url);
    expect.eq(page.ran, 1, "one script");
    expect.eq(last("/js/posted", "method"), "POST");
    expect.eq(last("/js/posted", "body"), url + "|42|Scripted");
});

test("inline scripts run in page order; one that fails is journaled with its line and the next runs", function () {
    control("reset", "");
    serve("/js/order", "<html><head><title>Order</title>\n" +
          "<script>var seen = \"1\";</script>\n" +
          "<script src=\"/js/never.js\"></script>\n" +
          "<script type=\"text/vbscript\">seen = seen & \"x\"</script>\n" +
          "</head><body>\n" +
          "<script language=\"JScript\">\nseen += \"2\";\nnoSuchFunction();\nseen += \"y\";\n</script>\n" +
          "<script type=\"text/javascript\">\n" + poster("/js/order-result") + "post(seen + \"3\");\n</script>\n" +
          "</body></html>");
    var url = server + "/js/order";
    var page = runPage(url);
    expect.eq(page.ran, 3, "the inline JScript blocks");
    expect.eq(last("/js/order-result", "body"), "123", "the blocks' order, the failing one stopped at its error");
    expect.ok(/^\d+ script-error 8 \S.*$/m.test(page.journal), "the error's page line");
    expect.ok(page.journal.indexOf(" ignored script src=" + server + "/js/never.js") >= 0, "the src script journaled");
    expect.ok(/ ignored script type=text\/vbscript/.test(page.journal), "the VBScript block journaled");
    expect.eq(control("count", "path=/js/never.js"), "0", "a src script is not fetched");
});

test("an object a page creates sees the page through its site: CorvCli serves only its server's https pages", function () {
    var restore = JSTest.setConfig({ Server: [env("CORV_STUB_HTTPS_URL"), "REG_SZ"], Version: ["6.1.2.3", "REG_SZ"] });
    try {
        control("reset", "");
        serve("/js/velora", "<html><body><script>\n" + poster("/js/velora-result") +
              "try { post(\"served \" + new ActiveXObject(\"CorvCli.Velora\").GetVersion()); }\n" +
              "catch (e) { post(\"refused \" + (e.number >>> 0).toString(16)); }\n</script></body></html>");
        var cases = [[server, "refused 80070005"], [env("CORV_STUB_HTTPS_URL"), "served 6.1.2.3"]];
        for (var i = 0; i < cases.length; i++) {
            runPage(cases[i][0] + "/js/velora");
            expect.eq(last("/js/velora-result", "body"), cases[i][1], cases[i][0]);
        }
    } finally {
        restore();
    }
});

test("a script reads the page's location and moves the browser on through location.href", function () {
    control("reset", "");
    serve("/js/first", "<html><body><script>\n" + poster("/js/first-saw") +
          "post(location.search + \"|\" + window.location.href);\nlocation.href = \"second?x=1\";\n</script></body></html>");
    serve("/js/second", "<html><body><script>\n" + poster("/js/second-saw") + "post(location.search);\n</script></body></html>");
    runPage(server + "/js/first?KEY=CVL_7", server + "/js/second?x=1");
    expect.eq(last("/js/first-saw", "body"), "?KEY=CVL_7|" + server + "/js/first?KEY=CVL_7");
    expect.eq(last("/js/second-saw", "body"), "?x=1");
});

test("the setting Protected makes the browser's ieframe.dll answer so, as its journal shows", function () {
    var cases = [["", "no"], ["yes", "yes"], ["0x80004005", "0x80004005"]];
    for (var i = 0; i < cases.length; i++) {
        if (cases[i][0]) shell.RegWrite(settings + "Protected", cases[i][0], "REG_SZ");
        try {
            var mark = journalMark();
            var ie = new ActiveXObject("InternetExplorer.Application");
            ie.Quit();
            var found = waitJournal(mark, /^\d+ protected=(\S+)\r?$/m);
            expect.ok(found !== null, "the answer is journaled");
            expect.eq(found[1], cases[i][1], "setting \"" + cases[i][0] + "\"");
        } finally {
            shell.Run("reg delete \"" + settings.replace(/\\$/, "") + "\" /v Protected /f", 0, true);
        }
    }
});
