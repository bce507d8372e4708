// A carrier's login form of 20 fields filled and submitted as a playback script does it: the
// browser stand-in shows the form, FormFill fills it from name=value lines, a click submits it,
// and the service stand-in tells what the carrier received (the password masked here).
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");


// 12 text and password fields, 2 lists, 3 check boxes, 3 radio buttons.
var TEXTS = ["agency", "user", "pwd", "pin", "first", "last", "street", "city", "zip", "phone", "email", "repeat"];
var form = "<form name=\"login\" method=\"post\" action=\"/carrier/signin.aspx\">";
for (var i = 0; i < TEXTS.length; i++)
    form += "<input type=\"" + (TEXTS[i] == "pwd" || TEXTS[i] == "repeat" ? "password" : "text") + "\" name=\"" + TEXTS[i] + "\">";
form += "<select name=\"state\"><option value=\"\">-</option><option value=\"CA\">California</option>" +
        "<option value=\"NY\">New York</option><option value=\"TX\">Texas</option></select>";
form += "<select name=\"lob\"><option value=\"auto\">Auto</option><option value=\"home\">Home</option>" +
        "<option value=\"life\">Life</option></select>";
form += "<input type=\"checkbox\" name=\"remember\" value=\"1\"><input type=\"checkbox\" name=\"terms\" value=\"agree\">" +
        "<input type=\"checkbox\" name=\"news\" value=\"1\">";
form += "<input type=\"radio\" name=\"role\" value=\"agent\"><input type=\"radio\" name=\"role\" value=\"csr\">" +
        "<input type=\"radio\" name=\"role\" value=\"admin\">";
form += "<input type=\"submit\" name=\"signin\" value=\"Sign in\"></form>";
serve("/carrier/form.aspx", "<html><head><title>Carrier Portal - Sign in</title></head><body>" + form + "</body></html>");
serve("/carrier/signin.aspx", "<html><head><title>Carrier Portal - Welcome</title></head><body>Signed in.</body></html>");

var ie = new ActiveXObject("KelIEBase.NetIEEmulator");
ie.CloseIEOnLaunch(true);
ie.CreateBrowser(false);
ie.HTTPGet(server + "/carrier/form.aspx", 15000);
var start = new Date().getTime();
var status = ie.FormFill("", "agency=Smith & Sons\nuser=agent smith\npwd=S3cret!pw\npin=4711\nfirst=Anna\nlast=Smith\n" +
                         "street=1 Main St\ncity=Springfield\nzip=12345\nphone=555-0100\nemail=anna@example.com\n" +
                         "repeat=S3cret!pw\nstate=New York\nlob=home\nremember=Y\nterms=agree\nrole=csr");
var filled = new Date().getTime();
var clicked = ie.ClickElementByAttribute("", "INPUT", "name", "signin");
ie.WaitForBrowser("", 15000);
WScript.Echo("FormFill status " + status + " in " + (filled - start) + " ms; submit click " + clicked +
             "; answer page: " + ie.GetDocByTitle("").title);
var body = control("last", "path=/carrier/signin.aspx&part=body");
WScript.Echo("the carrier received " + control("last", "path=/carrier/signin.aspx&part=method") + " " +
             body.replace(/(^|&)(pwd|repeat)=[^&]*/g, "$1$2=********"));
ie = null;
CollectGarbage();
