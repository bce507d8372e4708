// A playback script's use of the server-backed mode (SSO option 'D') by ProgID through IDispatch,
// with the service stand-in as the login server: the login, the carriers read by handle, through
// a Scripting.Dictionary and listed, the refusals of the mode, the administration page, the
// log-out. The client log, at its most detailed, shows none of the passwords, PINs, comments,
// queries or answers.
//
// The session runs in a second cscript (this script with the argument "session"): the client log
// can be read only once the process that writes it has ended. This first process sets the
// configuration and the stand-in's account up, runs the session, reads the log and puts the
// configuration back.
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var CONFIG = "HKCU\\Software\\DOV Services\\Corvanelink\\";
var SSOERR_BAD_LOGIN = 0x80040002, SSOERR_ACCESS_DENIED = 0x800401F5, SSOERR_SITE_NOT_FOUND = 0x80040009;

var ACCOUNT = { user: "script-agent", password: "Js#pass Yx8" };
var CARRIERS = "ZEPLOGINSUCCEEDED}:CARRIER: acme\racme-user\rAcmePw-Qm2\rPin-Hd5\rNote-Tz6\r\n" +
               "CARRIER:Beta Co\rbeta-user\rBetaPw-Kc7\r\r\r\n";
var MARKERS = ["Yx8", "Qm2", "Hd5", "Tz6", "Kc7", "ZEPLOGINSUCCEEDED", "username=", "&pwd=", "CARRIER:"];

function env(name) { return shell.Environment("PROCESS")(name); }

function saveValue(name) {
    try { return { present: true, value: shell.RegRead(CONFIG + name) }; }
    catch (e) { return { present: false }; }
}
// Wine's WScript.Shell has no RegDelete: reg.exe deletes a value that was not there before.
function restoreValue(name, saved, type) {
    if (saved.present) shell.RegWrite(CONFIG + name, saved.value, type);
    else shell.Run("reg delete \"" + CONFIG.replace(/\\$/, "") + "\" /v " + name + " /f", 0, true);
}

// A control of the stand-in, its arguments in the query.
function control(verb, args) {
    var query = [];
    for (var name in args) query.push(name + "=" + encodeURIComponent(args[name]));
    var request = new ActiveXObject("MSXML2.XMLHTTP");
    request.open("POST", env("CORV_STUB_HTTP_URL") + "/__control/" + verb + "?" + query.join("&"), false);
    request.send("");
    return request.status;
}

function sessionTests() {
    var efs = new ActiveXObject("CorvCli.SSOCredMgr");
    var session = 0;

    test("a wrong password is refused by the login server", function () {
        expect.eq(efs.SSOLogin(ACCOUNT.user, "wrong"), 0);
        expect.eq(hex(efs.LastError()), hex(SSOERR_BAD_LOGIN));
    });

    test("the login server's login opens a session", function () {
        session = efs.SSOLogin(ACCOUNT.user, ACCOUNT.password);
        expect.ok(session !== 0, "session, LastError " + hex(efs.LastError()));
        expect.eq(efs.LoggedIn(), true);
        expect.eq(efs.GetUserRole(), "Scripted");
    });

    test("the carriers read by handle", function () {
        var handle = efs.SSOGetSiteHandle(session, "acme");
        expect.ok(handle !== 0, "handle, LastError " + hex(efs.LastError()));
        expect.eq([efs.SSOGetUserName(session, handle), efs.SSOGetPassword(session, handle),
                   efs.SSOGetPIN(session, handle), efs.SSOGetComment(session, handle)].join("|"),
                  "acme-user|AcmePw-Qm2|Pin-Hd5|Note-Tz6");
        // Another object of the user reads the same list.
        var other = new ActiveXObject("KelFile.EFS");
        var otherHandle = other.SSOGetSiteHandle(session, "Beta Co");
        expect.eq(other.SSOGetPassword(session, otherHandle), "BetaPw-Kc7");
        expect.eq(efs.SSOGetSiteHandle(session, "ACME"), 0);
        expect.eq(hex(efs.LastError()), hex(SSOERR_SITE_NOT_FOUND));
    });

    test("the carriers through a dictionary and listed", function () {
        var d = new ActiveXObject("Scripting.Dictionary");
        d.Add("name", "");
        d.Add("pwd", "");
        d.Add("desc", "");
        efs.GetSiteValues(session, "acme", d);
        expect.eq([d.Item("name"), d.Item("pwd"), d.Item("desc")].join("|"), "acme-user|AcmePw-Qm2|Note-Tz6");
        var sites = new ActiveXObject("Scripting.Dictionary");
        efs.GetSites(session, sites);
        expect.eq(sites.Count, 2);
        expect.eq(sites.Item(0) + "," + sites.Item(1), "acme,Beta Co");
    });

    test("the mode keeps no sites of its own", function () {
        expect.eq(efs.SSOWriteSiteInfo("acme", "u", "p", "p", "", "") >>> 0, SSOERR_ACCESS_DENIED);
        expect.eq(hex(efs.LastError()), hex(SSOERR_ACCESS_DENIED));
    });

    test("the administration page is on the login server", function () {
        expect.eq(efs.GetWebAdminURL(), env("CORV_STUB_HTTPS_URL") + "/CVLMWeb/Login.aspx");
    });

    test("after the log-out nothing reads", function () {
        var handle = efs.SSOGetSiteHandle(session, "acme");
        efs.SSOLogOut(session);
        expect.eq(efs.LoggedIn(), false);
        var text = efs.SSOGetPassword(session, handle);
        expect.ok(text === null || text === "" || typeof text === "undefined", "no text");
    });
}

function scriptTests() {
    var logPath = fso.GetSpecialFolder(2) + "\\corv-kwserver-" + fso.GetTempName() + ".log";
    var names = { SSOOption: "REG_SZ", CVLMServer: "REG_SZ", CVLMServerPort: "REG_DWORD", LogLevel: "REG_DWORD",
                  LogFile: "REG_SZ", Role: "REG_SZ" };
    var saved = {};
    for (var name in names) saved[name] = saveValue(name);

    test("the stand-in plays the login server", function () {
        expect.eq(control("reset", {}), 200);
        expect.eq(control("account", { username: ACCOUNT.user, pwd: ACCOUNT.password, role: "Scripted",
                                       carriers: CARRIERS }), 200);
        shell.RegWrite(CONFIG + "SSOOption", "D", "REG_SZ");
        shell.RegWrite(CONFIG + "CVLMServer", env("CORV_STUB_HTTPS_URL"), "REG_SZ");
        shell.RegWrite(CONFIG + "CVLMServerPort", parseInt(env("CORV_STUB_HTTPS_PORT"), 10), "REG_DWORD");
        shell.RegWrite(CONFIG + "LogLevel", 1, "REG_DWORD");
        shell.RegWrite(CONFIG + "LogFile", logPath, "REG_SZ");
    });

    test("a playback script's session passes in a process of its own", function () {
        expect.passesInChild("session");
    });

    test("the client log shows no secret, query or answer", function () {
        var text = "";
        try {
            text = JSTest.readText(logPath);
        } finally {
            for (var name in names) restoreValue(name, saved[name], names[name]);
            try { fso.DeleteFile(logPath); } catch (e) {}
        }
        expect.ok(text.indexOf("Attempting SSOLogin for SSOOption D") >= 0, "the login's line");
        expect.ok(text.indexOf("CEFS::DownloadCredentialsFromKWServer post login") >= 0, "the download's line");
        for (var j = 0; j < MARKERS.length; j++) {
            expect.ok(text.indexOf(MARKERS[j]) < 0, "the log shows \"" + MARKERS[j] + "\"");
        }
    });
}

if (WScript.Arguments.length > 0 && WScript.Arguments(0) === "session") sessionTests();
else scriptTests();
