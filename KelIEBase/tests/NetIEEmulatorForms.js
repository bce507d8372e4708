// FormFill as a playback script uses it: a carrier's login form on the browser stand-in is filled
// from name=value lines and submitted with a click; what the service stand-in receives (what a
// carrier gets) is the check.
var shell = new ActiveXObject("WScript.Shell");
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");

var E_INVALIDARG = "0x80070057";

// Waits until the path has been asked for n times since the last "clear"; the number seen.
function waitFor(path, n) { return Number(control("wait", "path=" + path + "&count=" + n + "&timeout_ms=15000")); }

var LOGIN_FORM =
    "<form name=\"login\" method=\"post\" action=\"/kelie/forms/done\">" +
    "<input type=\"text\" name=\"user\" value=\"\">" +
    "<input type=\"password\" name=\"pwd\">" +
    "<input type=\"hidden\" name=\"token\" value=\"t1\">" +
    "<input type=\"checkbox\" name=\"remember\" value=\"on\">" +
    "<input type=\"checkbox\" name=\"agree\" value=\"yes sir\">" +
    "<input type=\"radio\" name=\"plan\" value=\"a\" checked><input type=\"radio\" name=\"plan\" value=\"b\">" +
    "<select name=\"state\"><option value=\"\">pick</option><option value=\"CA\">California</option>" +
    "<option value=\"NY\">New York</option></select>" +
    "<textarea name=\"note\">old</textarea>" +
    "<input type=\"submit\" name=\"go\" value=\"Log in\"></form>";

// The form's values as sent when nothing changed them; a case's body is this with its changes.
function body(user, pwd, extra, plan, state, note) {
    return "user=" + user + "&pwd=" + pwd + "&token=t1" + extra + "&plan=" + plan + state + "&note=" + note +
           "&go=Log+in";
}

test("FormFill fills what the carrier then receives", function () {
    control("reset", "", "");
    serve("/kelie/forms/login", "<html><head><title>Carrier login</title></head><body>" + LOGIN_FORM + "</body></html>");
    serve("/kelie/forms/done", "<html><body>welcome</body></html>");
    // Each case fills fields that the others leave alone, so one page load checks several rules.
    var cases = [
        ["nothing", "", body("", "", "", "a", "&state=", "old")],
        ["white space becomes +; Y checks any box; a radio by its value; a list by value; a text area",
         "user=John Smith\nremember=Y\nplan=b\nstate=NY\nnote=line one",
         body("John%2BSmith", "", "&remember=on", "b", "&state=NY", "line%2Bone")],
        ["T and Checked check boxes, one by its own value with blanks as +; a list by its text",
         "remember=T\nagree=yes sir\nstate=New York", body("", "", "&remember=on&agree=yes+sir", "a", "&state=NY", "old")],
        ["true and yes do not check; an unknown radio value keeps the checked one; no option matches",
         "remember=true\nagree=yes\nplan=c\nstate=TX", body("", "", "", "a", "", "old")],
        ["the later text entry wins; of two radio entries the button later in the form ends checked",
         "user=first\nuser=second\nplan=b\nplan=a", body("second", "", "", "b", "&state=", "old")],
        ["CR LF lines keep their CR as +; = in a value; no name; other case; a hidden field stays",
         "user=a=b\r\npwd=b\r\n=x\nPwd=y\ntoken=zz\n\n", body("a%3Db%2B", "b%2B", "", "a", "&state=", "old")],
        ["code page text", "user=M\u00fcller\nagree=Checked", body("M%FCller", "", "&agree=yes+sir", "a", "&state=", "old")]
    ];
    var o = newBrowser();
    for (var i = 0; i < cases.length; i++) {
        var what = cases[i][0];
        o.HTTPGet(server + "/kelie/forms/login", 15000);
        control("clear", "", "");
        expect.eq(o.FormFill("", cases[i][1]), 0, what + ": status");
        expect.eq(o.ClickFormElementByAttribute("", "login", "INPUT", "name", "go"), 0, what + ": submit");
        expect.eq(waitFor("/kelie/forms/done", 1), 1, what + ": posted");
        expect.eq(last("/kelie/forms/done", "method"), "POST", what);
        expect.eq(last("/kelie/forms/done", "body"), cases[i][2], what);
    }
    o = null;
    release();
});

test("arguments that cannot be 8-bit text fill nothing", function () {
    var o = newBrowser();
    o.HTTPGet(server + "/kelie/forms/login", 15000);
    expect.throwsCode(function () { o.FormFill("", "user=\u4e2d\u6587"); }, E_INVALIDARG, "outside the code page");
    expect.throwsCode(function () { o.FormFill("", "user=a\u0000b\npwd=c"); }, E_INVALIDARG, "a NUL");
    control("clear", "", "");
    o.ClickFormElementByAttribute("", "login", "INPUT", "name", "go");
    waitFor("/kelie/forms/done", 1);
    expect.eq(last("/kelie/forms/done", "body"), body("", "", "", "a", "&state=", "old"), "nothing was filled");
    o = null;
    release();
});

test("frames are chosen by name and by index; a page without forms gives 0", function () {
    serve("/kelie/forms/frames", "<html><head><title>Framed login</title></head><frameset rows=\"*,*\">" +
          "<frame name=\"top\" src=\"/kelie/forms/plain\"><frame name=\"main\" src=\"/kelie/forms/inner\"></frameset></html>");
    serve("/kelie/forms/plain", "<html><body>no forms here</body></html>");
    serve("/kelie/forms/inner", "<html><body><form action=\"/kelie/forms/inner-done\">" +
          "<input name=\"q\" value=\"x\"><input type=\"submit\" name=\"s\" value=\"Go\"></form></body></html>");
    var o = newBrowser();
    o.HTTPGet(server + "/kelie/forms/frames", 15000);
    expect.eq(o.FormFill("", "q=top level"), 0, "the frameset has no forms");
    expect.eq(o.FormFill("top", "q=nothing"), 0, "a frame without forms");
    expect.eq(o.FormFill("nosuch", "q=1"), -1, "no such frame");
    expect.eq(o.FormFill(7, "q=1"), -1, "no such index");
    var selectors = [["main", "by+name"], [1, "by+index"]];
    for (var i = 0; i < selectors.length; i++) {
        control("clear", "", "");
        expect.eq(o.FormFill(selectors[i][0], "q=" + selectors[i][1].replace("+", " ")), 0, "frame " + selectors[i][0]);
        expect.eq(o.ClickElementByAttribute(selectors[i][0], "INPUT", "name", "s"), 0, "submit in the frame");
        expect.eq(waitFor("/kelie/forms/inner-done", 1), 1, "sent");
        expect.eq(last("/kelie/forms/inner-done", "method"), "GET");
        expect.eq(last("/kelie/forms/inner-done", "query"), "q=" + selectors[i][1].replace("+", "%2B") + "&s=Go");
        o.HTTPGet(server + "/kelie/forms/frames", 15000);
    }
    o = null;
    release();
});
