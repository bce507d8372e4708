// The carrier's playback script as the service serves it: run by the client's bootstrap under the
// script host (its "server" and the "named" arguments are the bootstrap's), it reads the carrier's
// credentials from the user's credential store, takes over the browser that shows the request
// page, opens the carrier's login form and submits it. It reports to "/road/played".
(function () {
    function report(text) {
        var http = new ActiveXObject("Microsoft.XMLHTTP");
        http.open("POST", server + "road/played", false);
        http.send(text);
    }
    try {
        var carrier = named["carrier"];
        var store = new ActiveXObject("CorvCli.SSOCredMgr");
        var session = store.Resume("");
        if (!session) throw new Error("not logged in");
        var site = store.SSOGetSiteHandle(session, carrier);
        if (!site) throw new Error("no site " + carrier);
        var fields = "user=" + store.SSOGetUserName(session, site) + "\npwd=" + store.SSOGetPassword(session, site) +
                     "\npin=" + store.SSOGetPIN(session, site);
        var finder = new ActiveXObject("KelIEBase.NetIEEmulator");
        finder.SearchAllProcesses = true;
        var page = finder.GetBOByTitle("Corvanelink request");
        if (!page) throw new Error("no request page");
        var browser = new ActiveXObject("KelIEBase.NetIEEmulator");
        browser.AttachBrowser(page);
        browser.HTTPGet(server + "carrier/login", 15000);
        if (browser.FormFill("", fields) != 0) throw new Error("form not filled");
        fields = "";
        if (browser.ClickFormElementByAttribute("", "login", "INPUT", "name", "go") != 0) throw new Error("not sent");
        report("done");
    } catch (e) {
        report("error " + (e.number >>> 0).toString(16) + " " + e.message);
        WScript.Quit(2);
    }
})();
