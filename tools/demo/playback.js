// A carrier-login playback as the service's page starts it: the script object collects the named
// arguments and starts the Windows Script Host on the bootstrap "CorvPPt.js", which fetches the
// carrier's playback script from the service (here the stand-in) and runs it. The stand-in's
// script reports the arguments it was started with, and they are shown here. For the run, the
// export directory is a folder of the build, the server is the service stand-in and no login is
// asked for; the settings are put back at the end.
var shell = new ActiveXObject("WScript.Shell");
var env = shell.Environment("PROCESS");
var build = "Z:" + env("CORV_BUILD_DIR").replace(/\//g, "\\");
var server = env("CORV_STUB_HTTPS_URL");
var CONFIG = "HKCU\\Software\\DOV Services\\Corvanelink\\";

function saved(name) {
    try { return shell.RegRead(name); } catch (e) { return null; }
}
// Wine's WScript.Shell has no RegDelete: a value that was not there goes through reg.exe.
function restore(name, value, type) {
    if (value !== null) {
        shell.RegWrite(name, value, type);
        return;
    }
    var cut = name.lastIndexOf("\\");
    shell.Run("reg delete \"" + name.substring(0, cut) + "\" /v \"" + name.substring(cut + 1) + "\" /f", 0, true);
}
function control(verb, query) {
    var x = new ActiveXObject("MSXML2.XMLHTTP");
    x.open("GET", env("CORV_STUB_HTTP_URL") + "/__control/" + verb + "?" + query, false);
    x.send(null);
    return x.responseText;
}

var folder = build + "\\demo-playback";
var fso = new ActiveXObject("Scripting.FileSystemObject");
if (!fso.FolderExists(folder)) fso.CreateFolder(folder);
var old = {exportDir: saved(CONFIG + "ExportDir"), server: saved(CONFIG + "Server"), flags: saved(CONFIG + "TestFlags")};
shell.RegWrite(CONFIG + "ExportDir", folder + "\\", "REG_SZ");
shell.RegWrite(CONFIG + "Server", server, "REG_SZ");
shell.RegWrite(CONFIG + "TestFlags", 4, "REG_DWORD");
try {
    var before = parseInt(control("count", "path=/played"), 10);
    var script = new ActiveXObject("CorvCli.Velora");
    WScript.Echo("[Playback] client version: " + (script.GetVersion() || "(not installed)"));
    script.AddParameter("server", server);
    script.AddParameter("carrier", "ACME Mutual");
    script.AddParameter("scriptName", "main");
    script.AddParameter("policy", "HO-4711 / renewal");
    var status = script.PlaybackByUser(0, "main", "agent-amy", "demo-password", "0042", "ACME");
    WScript.Echo("[Playback] PlaybackByUser status: \"" + status + "\" (empty: the script host started)");
    control("wait", "path=/played&count=" + (before + 1) + "&timeout_ms=30000");
    WScript.Echo("[Playback] the bootstrap fetched /cpscript.asp?" + control("last", "path=/cpscript.asp&part=query"));
    var played = control("upload", "path=/played").split("\n");
    WScript.Echo("[Playback] the served script was started with " + played.length + " arguments:");
    for (var i = 0; i < played.length; i++) WScript.Echo("    " + decodeURIComponent(played[i]));
    var refused = ["su", "has blank"];
    for (var j = 0; j < refused.length; j++) {
        try {
            script.AddParameter(refused[j], "x");
        } catch (e) {
            WScript.Echo("[Playback] AddParameter(\"" + refused[j] + "\") refused: 0x" + (e.number >>> 0).toString(16));
        }
    }
} finally {
    restore(CONFIG + "ExportDir", old.exportDir, "REG_SZ");
    restore(CONFIG + "Server", old.server, "REG_SZ");
    restore(CONFIG + "TestFlags", old.flags, "REG_DWORD");
}
