// The script object as a page's script uses it, by both ProgIDs through IDispatch: the version, the
// parameters and their refusals, the credential manager it hands out, the clean-up with its
// argument left out, and a playback that the service stand-in's script reports back.
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var E_INVALIDARG = 0x80070057;

function env(name) { return shell.Environment("PROCESS")(name); }

function stub(method, verb, query) {
    var request = new ActiveXObject("MSXML2.XMLHTTP");
    request.open(method, env("CORV_STUB_HTTP_URL") + "/__control/" + verb + (query ? "?" + query : ""), false);
    request.send("");
    return request.responseText;
}

var folder = "Z:" + env("CORV_BUILD_DIR").replace(/\//g, "\\") + "\\Client\\services\\tests\\scratch-playback-jscript";
if (!fso.FolderExists(folder)) fso.CreateFolder(folder);
var restoreConfig = JSTest.setConfig({
    ExportDir: [folder + "\\", "REG_SZ"], Server: [env("CORV_STUB_HTTPS_URL"), "REG_SZ"], TestFlags: [4, "REG_DWORD"],
    Version: ["6.1.2.3", "REG_SZ"], DoAutoUpdate: [0, "REG_DWORD"], DiaryOn: [0, "REG_DWORD"] });
stub("POST", "reset");

try {
    test("both ProgIDs make the script object", function () {
        expect.eq(new ActiveXObject("CorvCli.Velora").GetVersion(), "6.1.2.3");
        expect.eq(new ActiveXObject("KelSSO.SSOScript").GetVersion(), "6.1.2.3");
    });

    test("parameters: stored with status 0, refused with E_INVALIDARG", function () {
        var script = new ActiveXObject("CorvCli.Velora");
        expect.eq(script.AddParameter("carrier", "ACME"), 0);
        var refused = [["sw", "x"], ["server two", "x"], ["note", "a \"quoted\" word"], ["note", "a\r\nb"]];
        for (var i = 0; i < refused.length; i++) {
            var e = expect.throws(function () { script.AddParameter(refused[i][0], refused[i][1]); }, refused[i][0]);
            expect.eq(hex(e.number), hex(E_INVALIDARG), refused[i][0]);
        }
        expect.eq(script.ClearParameters(), 0);
        script.SetLumenMode();
    });

    test("the credential manager it holds answers", function () {
        var efs = new ActiveXObject("KelSSO.SSOScript").ObtainSSOObject();
        expect.eq(typeof efs.SSOType(), "string");
    });

    test("the diary program search and an unforced update check answer quietly", function () {
        var script = new ActiveXObject("KelSSO.SSOScript");
        script.ValidateDiaryProgram();
        script.UpdateFromServer(false);
    });

    test("the clean-up takes its argument or goes without", function () {
        var file = fso.CreateTextFile(folder + "\\old.js", true);
        file.Close();
        var script = new ActiveXObject("CorvCli.Velora");
        script.DeleteNrXmlFiles();
        script.DeleteZEPTempFiles();
        expect.ok(fso.FileExists(folder + "\\old.js"), "a fresh script stays");
        script.DeleteZEPTempFiles(true);
        expect.ok(!fso.FileExists(folder + "\\old.js"), "ignoring the age it goes");
    });

    test("a playback runs the served script with the parameters", function () {
        var script = new ActiveXObject("KelSSO.SSOScript");
        script.AddParameter("server", env("CORV_STUB_HTTPS_URL"));
        script.AddParameter("carrier", "ACME X");
        expect.eq(script.PlaybackByUser(0, "main", "amy", "pw", "", "ACME"), "");
        expect.eq(stub("GET", "wait", "path=/played&count=1&timeout_ms=30000"), "1");
        var played = stub("GET", "upload", "path=/played").split("\n");
        for (var i = 0; i < played.length; i++) played[i] = decodeURIComponent(played[i]);
        expect.eq(played.join("|"), "/su:amy|/sw:pw|/sp:|/sc:|/server:" + env("CORV_STUB_HTTPS_URL") + "|/carrier:ACME X");
    });
} finally {
    restoreConfig();
}
