// Carrier site credentials as a playback script uses them: a master login of the user's own
// (SSO option 'A'), a session, a site written and read back by handle, by dictionary and by
// listing, then the log-out. The demo uses a store of its own and puts the profile's store and
// the configuration back afterwards.
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var KEY = "HKCU\\Software\\DOV Services\\Corvanelink";
var CONFIG = KEY + "\\SSOOption";
var store = appDataFolder() + "\\DOV Services\\Corvanelink\\KelSSO.DAT";
var aside = store + ".demo-aside";

// Wine's ExpandEnvironmentStrings counts the terminating NUL into the string it gives.
function appDataFolder() {
    var folder = shell.ExpandEnvironmentStrings("%APPDATA%");
    var end = folder.indexOf(String.fromCharCode(0));
    return end >= 0 ? folder.substring(0, end) : folder;
}

function hex(n) { return "0x" + (n >>> 0).toString(16); }
function say(text) { WScript.Echo("[sites] " + text); }

var option = null;
try { option = shell.RegRead(CONFIG); } catch (e) {}
var hadStore = fso.FileExists(store);
if (hadStore) fso.MoveFile(store, aside);
shell.RegWrite(CONFIG, "A", "REG_SZ");
var failed = false;
try {
    var efs = new ActiveXObject("CorvCli.SSOCredMgr");
    efs.SSOCreateDB("demoagent", "Demo-master-1", "");
    say("SSOCreateDB(\"demoagent\", ...): LastError " + hex(efs.LastError()));
    var session = efs.SSOLogin("demoagent", "Demo-master-1");
    say("SSOLogin: session handle " + hex(session) + ", " + efs.SSOSessionTimeRemaining() + " s remaining");

    var status = efs.SSOWriteSiteInfo("Acme Insurance", "agency42", "Carrier-pw-9", "Carrier-pw-9", "1234",
                                      "the agency's carrier login");
    say("SSOWriteSiteInfo(\"Acme Insurance\", \"agency42\", ...): status " + status);

    var site = efs.SSOGetSiteHandle(session, "acme insurance");
    say("SSOGetSiteHandle(\"acme insurance\"): " + hex(site) + ", current site \"" + efs.SSOGetCurrentSite() + "\"");
    say("SSOGetUserName \"" + efs.SSOGetUserName(session, site) + "\", SSOGetPassword \"" +
        efs.SSOGetPassword(session, site) + "\", SSOGetPIN \"" + efs.SSOGetPIN(session, site) +
        "\", SSOGetComment \"" + efs.SSOGetComment(session, site) + "\"");

    var values = new ActiveXObject("Scripting.Dictionary");
    values.Add("Name", "");
    values.Add("pwd", "");
    efs.GetSiteValues(session, "Acme Insurance", values);
    say("GetSiteValues into a Scripting.Dictionary: name \"" + values.Item("name") + "\", pwd \"" +
        values.Item("pwd") + "\"");

    var sites = new ActiveXObject("Scripting.Dictionary");
    efs.GetSites(session, sites, 1, "ac");
    say("GetSites(prefix \"ac\"): " + sites.Count + " site(s), item 0 \"" + sites.Item(0) + "\"");

    efs.SSOLogOut(session);
    say("SSOLogOut: LoggedIn " + efs.LoggedIn() + ", a read now gives LastError " +
        (efs.SSOGetUserName(session, site), hex(efs.LastError())));
} catch (e) {
    failed = true;
    say("failed: " + hex(e.number) + " " + e.message);
} finally {
    efs = null;
    CollectGarbage();
    try { fso.DeleteFile(store); } catch (e) {}
    if (hadStore) fso.MoveFile(aside, store);
    // Wine's WScript.Shell has no RegDelete.
    if (option === null) shell.Run("reg delete \"" + KEY + "\" /v SSOOption /f", 0, true);
    else shell.RegWrite(CONFIG, option, "REG_SZ");
}
WScript.Quit(failed ? 1 : 0);
