// Shared by the browser automation scripts: a browser of their own that quits when the object goes.
function newBrowser() {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    o.CloseIEOnLaunch(true);
    o.CreateBrowser(false);
    return o;
}
// Drops the objects no script variable holds any more (their browsers quit).
function release() { CollectGarbage(); }
