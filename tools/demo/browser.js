// The browser automation object as a carrier-login playback script uses it: it starts a browser
// (the stand-in, which shows the service stand-in's pages), posts a login form to a page, reads
// the page's title, and the service stand-in tells what it received. The browser is closed at
// the end.
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");


var PAGE = "/carrier/login.aspx";
control("answer", "path=" + PAGE + "&header=Content-Type:%20text/html",
        "<html><head><title>Carrier Portal - Welcome</title></head><body>Signed in.</body></html>");

var ie = new ActiveXObject("KelIEBase.NetIEEmulator");
ie.CloseIEOnLaunch(true);
ie.CreateBrowser(false);
ie.HTTPPost(server + PAGE, "user=agent smith\nfirm=Smith & Sons", 15000);
WScript.Echo("page title:  " + ie.GetDocByTitle("").title);
WScript.Echo("the service received " + control("last", "path=" + PAGE + "&part=method") + " " +
             control("last", "path=" + PAGE + "&part=header:Content-Type"));
WScript.Echo("with the body " + control("last", "path=" + PAGE + "&part=body"));
ie = null;
CollectGarbage();
