// The event sink's lines in the client log while logging is on, and no URL with its query in any
// line. A process decides on logging when it first logs and keeps its log open, so the browser is
// driven by this script run once more as a child ("drive"), after logging was switched on; the
// log is read once the child has ended. The log settings are put back at the end.
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");
var CONFIG = "HKCU\\Software\\DOV Services\\Corvanelink\\";
var fso = new ActiveXObject("Scripting.FileSystemObject");
var UNIQUE = WScript.Arguments.length > 1 ? WScript.Arguments.Item(1) : String(new Date().getTime());

function saved(name) { try { return shell.RegRead(name); } catch (e) { return null; } }
function restore(name, value, type) {
    if (value !== null) { shell.RegWrite(name, value, type); return; }
    var cut = name.lastIndexOf("\\");
    shell.Run("reg delete \"" + name.substring(0, cut) + "\" /v \"" + name.substring(cut + 1) + "\" /f", 0, true);
}



// The child: drives a browser with logging on, then switches logging off while still attached.
function drive() {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    o.CloseIEOnLaunch(true);
    o.CreateBrowser(false);
    o.HTTPGet(server + "/kelie/frames?secret=" + UNIQUE, 15000);
    o.HTTPGet(server + "/kelie/gone?secret=" + UNIQUE, 15000);
    // The sink is let go at the end all the same.
    shell.RegWrite(CONFIG + "LogLevel", 0, "REG_DWORD");
    o = null;
    CollectGarbage();
}
if (WScript.Arguments.length > 0 && WScript.Arguments.Item(0) === "drive") {
    drive();
    WScript.Quit(0);
}

test("with logging on, navigation progress is logged without queries", function () {
    serve("/kelie/frames", "<html><head><title>Kelie events</title></head><frameset cols=\"*,*\">" +
          "<frame name=\"left\" src=\"/kelie/left\"><frame name=\"right\" src=\"/kelie/right\"></frameset></html>");
    serve("/kelie/left", "<html><body>left</body></html>");
    serve("/kelie/right", "<html><body>right</body></html>");
    serve("/kelie/gone", "<html><body>no such page</body></html>", 404);
    var logFile = fso.BuildPath(fso.GetSpecialFolder(2), "kelie-events-" + UNIQUE + ".log");
    var old = {level: saved(CONFIG + "LogLevel"), file: saved(CONFIG + "LogFile")};
    var text = "";
    try {
        shell.RegWrite(CONFIG + "LogLevel", 1, "REG_DWORD");
        shell.RegWrite(CONFIG + "LogFile", logFile, "REG_SZ");
        var code = shell.Run("cscript //nologo \"" + WScript.ScriptFullName + "\" drive " + UNIQUE, 0, true);
        expect.eq(code, 0, "the driving child");
        var f = fso.OpenTextFile(logFile, 1);
        text = f.ReadAll();
        f.Close();
        fso.DeleteFile(logFile);
    } finally {
        restore(CONFIG + "LogLevel", old.level, "REG_DWORD");
        restore(CONFIG + "LogFile", old.file, "REG_SZ");
    }
    var lines = [
        "CNetIEEmulator::HTTPGet(" + server + "/kelie/frames), IE HWND=",
        "CBrowserEventSink::BeforeNavigate2(" + server + "/kelie/frames)",
        "CBrowserEventSink::NavigateComplete2(" + server + "/kelie/right)",
        "CBrowserEventSink::DocumentComplete(" + server + "/kelie/frames)",
        "---pDisp is for top-level navigating frame: document is complete",
        "CBrowserEventSink::NavigateError, URL=" + server + "/kelie/gone, error=404(0x00000194)"
    ];
    for (var i = 0; i < lines.length; i++) expect.ok(text.indexOf(lines[i]) >= 0, "log line: " + lines[i]);

    // The stand-in's journal: the sink was advised and, with logging off by then, unadvised.
    var journalPath = shell.RegRead("HKCU\\Software\\CorvTest\\IEStandIn\\JournalPath");
    // The unadvise of an ended process may reach the browser a moment later.
    var journal, advised, unadvised;
    for (var tries = 0; tries < 50; tries++) {
        journal = fso.OpenTextFile(journalPath, 1).ReadAll();
        advised = journal.match(/ advise \d+/g); unadvised = journal.match(/ unadvise \d+/g);
        if (advised !== null && unadvised !== null && unadvised.length === advised.length) break;
        sleep(100);
    }
    expect.ok(advised !== null, "advised");
    expect.eq(unadvised ? unadvised.length : 0, advised.length, "every connection undone");
    expect.eq(text.indexOf("secret="), -1, "a query in the log");
});

