// A playback script's whole use of the credential store in option 'A', by ProgID through
// IDispatch: the master login is created and opens a session, three carrier sites are written and
// read back by handle and through a Scripting.Dictionary, the sites are listed, the master login
// changes, the session ends. The client log, at its most detailed, shows none of the passwords,
// PINs or comments.
//
// The session runs in a second cscript (this script with the argument "session"): the client
// log stays open while CorvCli.dll is loaded, and only once that process has ended can the log be
// read. This first process sets the configuration up, puts the profile's store aside, runs the
// session, reads the log, and puts everything back.
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var CONFIG = "HKCU\\Software\\DOV Services\\Corvanelink\\";
var SSOERR_BAD_LOGIN = 0x80040002, SSOERR_NOT_LOGGED_IN = 0x80040003, SSOERR_INVALID_VALUE = 0x80040013;

var MASTER = { user: "scriptowner", password: "Master-pass-81" };
var NEW_MASTER = { user: "newowner", password: "Changed-pass-42" };
var SITES = [
    { key: "Alpha Carrier", user: "agent-alpha", password: "Pw-alpha-Kq7", pin: "pin-alpha-Zx4",
      comment: "note alpha Wv2" },
    { key: "alpine mutual", user: "agent-alpine", password: "Pw-alpine-Rt5", pin: "pin-alpine-Jm8",
      comment: "note alpine Hy6" },
    { key: "Beta Alpha Co", user: "agent-beta", password: "Pw-beta-Ls3", pin: "pin-beta-Pd9",
      comment: "note beta Gc1" }
];

// Wine's ExpandEnvironmentStrings counts the terminating NUL into the string it gives.
function appDataFolder() {
    var folder = shell.ExpandEnvironmentStrings("%APPDATA%");
    var end = folder.indexOf(String.fromCharCode(0));
    return end >= 0 ? folder.substring(0, end) : folder;
}

// A getter that gives no text (a NULL string) hands the script null or "".
function noText(v) { return v === null || v === "" || typeof v === "undefined"; }

// A configuration value as it was, to be put back.
function saveValue(name) {
    try { return { present: true, value: shell.RegRead(CONFIG + name) }; }
    catch (e) { return { present: false }; }
}
// Wine's WScript.Shell has no RegDelete: reg.exe deletes a value that was not there before.
function restoreValue(name, saved, type) {
    if (saved.present) shell.RegWrite(CONFIG + name, saved.value, type);
    else shell.Run("reg delete \"" + CONFIG.replace(/\\$/, "") + "\" /v " + name + " /f", 0, true);
}

function sessionTests() {
    var efs = new ActiveXObject("CorvCli.SSOCredMgr");
    var session = 0;

    // The four texts of the current site of the handle, joined by "|".
    function readByHandle(o, s, handle) {
        return [o.SSOGetUserName(s, handle), o.SSOGetPassword(s, handle), o.SSOGetPIN(s, handle),
                o.SSOGetComment(s, handle)].join("|");
    }
    function expected(site) { return [site.user, site.password, site.pin, site.comment].join("|"); }

    function readEverySite(o, s) {
        for (var i = 0; i < SITES.length; i++) {
            var handle = o.SSOGetSiteHandle(s, SITES[i].key);
            expect.ok(handle !== 0, SITES[i].key + ": handle, LastError " + hex(o.LastError()));
            expect.eq(readByHandle(o, s, handle), expected(SITES[i]), SITES[i].key);
        }
    }

    // GetSites into a fresh dictionary: the keys under the items 0, 1, 2, ...
    function list(matchType, matchValue) {
        var d = new ActiveXObject("Scripting.Dictionary");
        d.Add("left over", "from an earlier listing");
        efs.GetSites(session, d, matchType, matchValue);
        var keys = [];
        for (var i = 0; i < d.Count; i++) keys.push(d.Exists(i) ? d.Item(i) : "(no item " + i + ")");
        return keys.join(",");
    }

    test("the master login is created and opens a session", function () {
        efs.SSOCreateDB(MASTER.user, MASTER.password, "");
        session = efs.SSOLogin(MASTER.user, MASTER.password);
        expect.ok(session !== 0, "session, LastError " + hex(efs.LastError()));
        expect.eq(efs.LoggedIn(), true);
    });

    test("three sites are written and read back by handle", function () {
        for (var i = 0; i < SITES.length; i++) {
            var s = SITES[i];
            expect.eq(efs.SSOWriteSiteInfo(s.key, s.user, s.password, s.password, s.pin, s.comment), 0, s.key);
        }
        readEverySite(efs, session);
        expect.eq(efs.SSOGetCurrentSite(), "Beta Alpha Co");
        // Another object of the same user reads them through the shared session.
        var other = new ActiveXObject("KelFile.EFS");
        var handle = other.SSOGetSiteHandle(session, "ALPHA CARRIER");
        expect.eq(readByHandle(other, session, handle), expected(SITES[0]));
        // This object's handle is not the other's.
        expect.ok(noText(other.SSOGetPassword(session, efs.SSOGetSiteHandle(session, "Alpha Carrier"))), "no text");
        expect.eq(hex(other.LastError()), hex(SSOERR_INVALID_VALUE));
    });

    test("GetSiteValues fills a Scripting.Dictionary by its keys' aliases", function () {
        var d = new ActiveXObject("Scripting.Dictionary");
        d.Add("UserName", "");
        d.Add("pwd", "");
        d.Add("PIN", "kept");
        d.Add("description", "");
        d.Add("unknown", "something");
        d.Add(5, "five");
        efs.GetSiteValues(session, "alpine mutual", d);
        expect.eq(d.Item("username"), SITES[1].user);
        expect.eq(d.Item("UserName"), "");
        expect.eq(d.Item("pwd"), SITES[1].password);
        expect.eq(d.Item("pin"), SITES[1].pin);
        expect.eq(d.Item("PIN"), "kept");
        expect.eq(d.Item("description"), SITES[1].comment);
        expect.eq(d.Item("unknown"), "");
        expect.eq(d.Item(5), "five");
        expect.eq(efs.SSOGetCurrentSite(), "alpine mutual");
    });

    test("a plain script object is no dictionary", function () {
        var e = expect.throws(function () { efs.GetSiteValues(session, "alpine mutual", { pwd: "" }); });
        expect.eq(hex(e.number), "0x80070057");
        e = expect.throws(function () { efs.GetSites(session, {}); });
        expect.eq(hex(e.number), "0x80070057");
    });

    test("GetSites lists the sites by match", function () {
        var cases = [
            [0, "", "Alpha Carrier,alpine mutual,Beta Alpha Co"],
            [1, "AL", "Alpha Carrier,alpine mutual"],
            [2, "alpha", "Alpha Carrier,Beta Alpha Co"],
            [2, "zzz", ""],
            [3, "al", ""],
            [-1, "al", ""]
        ];
        for (var i = 0; i < cases.length; i++) {
            expect.eq(list(cases[i][0], cases[i][1]), cases[i][2], "type " + cases[i][0] + " '" + cases[i][1] + "'");
        }
        // Both optional arguments left out: every site.
        var d = new ActiveXObject("Scripting.Dictionary");
        efs.GetSites(session, d);
        expect.eq(d.Count, 3);
    });

    test("a new master login keeps every site and ends the old one", function () {
        session = efs.SSOWriteMaster(NEW_MASTER.user, NEW_MASTER.password, NEW_MASTER.password, "", "");
        expect.ok(session !== 0, "new session, LastError " + hex(efs.LastError()));
        readEverySite(efs, session);
        efs.SSOLogOut(session);
        expect.eq(efs.SSOLogin(MASTER.user, MASTER.password), 0);
        expect.eq(hex(efs.LastError()), hex(SSOERR_BAD_LOGIN));
        session = efs.SSOLogin(NEW_MASTER.user, NEW_MASTER.password);
        expect.ok(session !== 0, "the new login, LastError " + hex(efs.LastError()));
        readEverySite(efs, session);
    });

    test("after the log-out nothing reads", function () {
        var handle = efs.SSOGetSiteHandle(session, "Alpha Carrier");
        efs.SSOLogOut(session);
        expect.eq(efs.LoggedIn(), false);
        expect.ok(noText(efs.SSOGetPassword(session, handle)), "no text");
        expect.eq(hex(efs.LastError()), hex(SSOERR_NOT_LOGGED_IN));
        expect.eq(efs.SSOGetSiteHandle(session, "Alpha Carrier"), 0);
        expect.eq(efs.SSOWriteSiteInfo("Gamma", "u", "p", "p", "", ""), SSOERR_NOT_LOGGED_IN | 0);
    });
}

function scriptTests() {
    var appData = appDataFolder() + "\\DOV Services\\Corvanelink\\";
    var storePath = appData + "KelSSO.DAT", storeAside = storePath + ".sites-test";
    var logPath = fso.GetSpecialFolder(2) + "\\corv-sites-" + fso.GetTempName() + ".log";
    var saved = { SSOOption: saveValue("SSOOption"), LogLevel: saveValue("LogLevel"), LogFile: saveValue("LogFile") };
    var hadStore = fso.FileExists(storePath);
    if (hadStore) fso.MoveFile(storePath, storeAside);
    shell.RegWrite(CONFIG + "SSOOption", "A", "REG_SZ");
    shell.RegWrite(CONFIG + "LogLevel", 1, "REG_DWORD");
    shell.RegWrite(CONFIG + "LogFile", logPath, "REG_SZ");

    test("a playback script's session passes in a process of its own", function () {
        expect.passesInChild("session");
    });

    test("the client log shows no password, PIN or comment", function () {
        var text = "";
        try {
            text = JSTest.readText(logPath);
        } finally {
            restoreValue("SSOOption", saved.SSOOption, "REG_SZ");
            restoreValue("LogLevel", saved.LogLevel, "REG_DWORD");
            restoreValue("LogFile", saved.LogFile, "REG_SZ");
            try { fso.DeleteFile(logPath); } catch (e) {}
            try { fso.DeleteFile(storePath); } catch (e) {}
            if (hadStore) fso.MoveFile(storeAside, storePath);
        }
        // Written at the most detailed level: the calls are there, with the site keys and user names.
        expect.ok(text.indexOf("CEFS::SSOWriteSiteInfo, site=Alpha Carrier, name=agent-alpha, pwd=non-empty") >= 0,
                  "the site write's line");
        expect.ok(text.indexOf("SSOGetUserName returning 'agent-beta'") >= 0, "the user name getter's line");
        var secrets = [MASTER.password, NEW_MASTER.password];
        for (var i = 0; i < SITES.length; i++) secrets.push(SITES[i].password, SITES[i].pin, SITES[i].comment);
        for (var j = 0; j < secrets.length; j++) {
            expect.ok(text.indexOf(secrets[j]) < 0, "the log shows \"" + secrets[j] + "\"");
        }
    });
}

if (WScript.Arguments.length > 0 && WScript.Arguments(0) === "session") sessionTests();
else scriptTests();
