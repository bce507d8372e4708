// The browser automation object answering a carrier's logon box and keeping a PDF of a printed
// page, as a playback script does: the carrier page (the service stand-in's basic handler) asks
// for a logon, the script types it into the browser's box; then the page is printed, the print
// prompt answered from a thread of the object, and the printer's capture moved to a file.
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");


var PAGE = "/carrier/policies.aspx";
http("POST", server + "/__control/account", '{"username": "agent", "pwd": "s3cret!"}', "application/json");
control("answer", "path=" + PAGE + "&handler=basic&header=Content-Type:%20text/html&header=X-Stand-In:%20logon=vista",
        "<html><head><title>Carrier Portal - Policies</title></head><body>Policy 12-345</body></html>");

var ie = new ActiveXObject("KelIEBase.NetIEEmulator");
ie.CloseIEOnLaunch(true);
ie.CreateBrowser(false);
ie.HTTPGet(server + PAGE, 0);
WScript.Echo("logon box answered: " + (ie.DoBasicAuthorizationPopup(15000, "", "agent", "s3cret!") === 0 ? "yes" : "no"));
ie.WaitForBrowser(0, 15000);
WScript.Echo("page title:  " + ie.ObtainBrowserObject().LocationName);
var authorization = control("last", "path=" + PAGE + "&part=header:Authorization");
WScript.Echo("the carrier received Authorization: Basic <" + (authorization.length - 6) + " characters>, " +
             (authorization === "Basic YWdlbnQ6czNjcmV0IQ==" ? "agent's logon" : "NOT agent's logon") +
             ", and answered " + control("last", "path=" + PAGE + "&part=answer_status"));

// The PDF printer's capture folder, as its installation would record it (removed afterwards).
// The value's name holds backslashes, which RegWrite would read as a key path: reg.exe writes it.
var KEY = '"HKLM\\Software\\DOV Services\\Corvanelink" /v "Software\\ZEP\\PDFDirectory" /f';
var folder = fso.BuildPath(fso.GetSpecialFolder(2), "corv-demo-captures");
if (!fso.FolderExists(folder)) fso.CreateFolder(folder);
shell.Run("reg add " + KEY + ' /d "' + folder + '"', 0, true);
try {
    var target = fso.BuildPath(fso.GetSpecialFolder(2), "policy-12-345.pdf");
    ie.CloseChildDialogByButtonAsync("&Print", 200, 50);
    ie.ObtainBrowserObject().ExecWB(6, 1);
    var moved = false;
    for (var i = 0; i < 50 && !moved; i++) {
        try { moved = ie.PDFSaveToFile(target, 0, 0) === 0; } catch (e) { sleep(100); }
    }
    WScript.Echo(moved ? "PDF capture saved: " + fso.GetFileName(target) + ", " + fso.GetFile(target).Size + " bytes"
                       : "no PDF capture");
    if (moved) fso.DeleteFile(target);
} finally {
    shell.Run("reg delete " + KEY, 0, true);
}
ie = null;
CollectGarbage();
