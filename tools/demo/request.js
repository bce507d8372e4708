// The request queue as the export monitor and the service's page use it: an export dropped into
// the export directory is queued (a protected key file, and the browser opened at the page with
// its key), the page reads the request's content and completes it. For the run, the export
// directory is a folder of the build, the server is the service stand-in and the browser is the
// stand-in that loads the page; the settings are put back at the end.
var shell = new ActiveXObject("WScript.Shell");
var env = shell.Environment("PROCESS");
var build = "Z:" + env("CORV_BUILD_DIR").replace(/\//g, "\\");
var server = env("CORV_STUB_HTTPS_URL");
var CONFIG = "HKCU\\Software\\DOV Services\\Corvanelink\\";
var BROWSER = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE\\";

var folder = build + "\\demo-exports";
var fso = new ActiveXObject("Scripting.FileSystemObject");
if (!fso.FolderExists(folder)) fso.CreateFolder(folder);
var values = {};
values[CONFIG + "ExportDir"] = [folder + "\\", "REG_SZ"];
values[CONFIG + "Server"] = [server, "REG_SZ"];
values[BROWSER] = [build + "\\Client\\tests\\FetchRecorder.exe", "REG_SZ"];
var restore = setValues(values);
try {
    control("clear", "", "");
    var directory = new ActiveXObject("CorvCli.ExportDirectory");
    var file = directory.OpenFile("DOVDEMO.al3", 2);
    file.ConversionMode = 2;
    file.Write("2TRG001 demo export for policy 4711\r\n5BIS agent 42\r\n");
    file.Close();
    WScript.Echo("[Request] export written: DOVDEMO.al3 in " + folder);

    var request = new ActiveXObject("CorvCli.Export");
    var key = request.EnqueueRequest("");
    WScript.Echo("[Request] key: " + key);
    control("wait", "path=/&count=1&timeout_ms=30000");
    WScript.Echo("[Request] the browser loaded the page ?" + last("/", "query"));
    var base = key.replace(/\.nr\.xml$/, "");
    var content = request.RequestContent(base);
    var payload = content.substring(content.indexOf("<![CDATA[") + 9);
    WScript.Echo("[Request] first content line: " + payload.split("\r\n")[0]);
    request.RequestComplete(base);
    WScript.Echo("[Request] completed; files left in the export directory: " +
                 new VBArray(directory.ListFiles()).toArray().length);
} finally {
    restore();
}
