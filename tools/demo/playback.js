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

var folder = build + "\\demo-playback";
var fso = new ActiveXObject("Scripting.FileSystemObject");
if (!fso.FolderExists(folder)) fso.CreateFolder(folder);
var values = {};
values[CONFIG + "ExportDir"] = [folder + "\\", "REG_SZ"];
values[CONFIG + "Server"] = [server, "REG_SZ"];
values[CONFIG + "TestFlags"] = [4, "REG_DWORD"];
var restore = setValues(values);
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
    restore();
}
