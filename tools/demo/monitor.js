// The road of one request through the export monitor: RzLaunch runs as the user's monitor; the
// agency-management system writes an export and starts RzLaunch again with the file's name and a
// web parameter; that later instance hands its line to the monitor and ends with 0; the monitor
// queues the export as a protected key file and opens the browser at the service's page with the
// key; the page reads the content and completes it; "shutdown" ends the monitor. For the run, the
// export directory is a folder of the build, the server is the service stand-in and the browser
// is the stand-in that loads the page; the settings are put back at the end.
var shell = new ActiveXObject("WScript.Shell");
var env = shell.Environment("PROCESS");
var build = "Z:" + env("CORV_BUILD_DIR").replace(/\//g, "\\");
var server = env("CORV_STUB_HTTPS_URL");
var CONFIG = "HKCU\\Software\\DOV Services\\Corvanelink\\";
var BROWSER = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE\\";
var rzlaunch = "\"" + build + "\\Client\\monitor\\RzLaunch.exe\"";

var folder = build + "\\demo-monitor-exports";
var fso = new ActiveXObject("Scripting.FileSystemObject");
if (!fso.FolderExists(folder)) fso.CreateFolder(folder);
var values = {};
values[CONFIG + "ExportDir"] = [folder + "\\", "REG_SZ"];
values[CONFIG + "Server"] = [server, "REG_SZ"];
values[CONFIG + "DOVProduct"] = ["A", "REG_SZ"];
values[BROWSER] = [build + "\\Client\\tests\\FetchRecorder.exe", "REG_SZ"];
var restore = setValues(values);
try {
    control("clear", "", "");
    shell.Run(rzlaunch, 0, false);
    sleep(3000);
    WScript.Echo("[Monitor] RzLaunch runs as the monitor");

    var file = folder + "\\DOVMONITOR.al3";
    var out = fso.CreateTextFile(file, true);
    out.Write("2TRG001 export handed to the monitor for policy 4711\r\n5BIS agent 42\r\n");
    out.Close();
    var code = shell.Run(rzlaunch + " -wp demo=monitor \"" + file + "\"", 0, true);
    WScript.Echo("[Monitor] a later RzLaunch named the export and ended with " + code);

    control("wait", "path=/&count=1&timeout_ms=30000");
    var query = last("/", "query");
    WScript.Echo("[Monitor] the browser loaded the page ?" + query);
    var key = /KEY=CVL_([^&]+)/.exec(query)[1].replace(/\.nr\.xml$/, "");
    var request = new ActiveXObject("CorvCli.Export");
    var content = request.RequestContent(key);
    var payload = content.substring(content.indexOf("<![CDATA[") + 9);
    WScript.Echo("[Monitor] the page read: " + payload.split("\r\n")[0]);
    request.RequestComplete(key);
    WScript.Echo("[Monitor] completed; the export is gone: " + !fso.FileExists(file));
    WScript.Echo("[Monitor] \"shutdown\" ended it with " + shell.Run(rzlaunch + " shutdown", 0, true));
} finally {
    restore();
}
