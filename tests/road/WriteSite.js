// Writes a carrier site into the user's credential store in the running session, as the
// service's configuration page does: WriteSite.js SITE USER PASSWORD PIN. Exit code 0 when written.
var args = WScript.Arguments;
var store = new ActiveXObject("CorvCli.SSOCredMgr");
var session = store.Resume("");
if (!session) WScript.Quit(3);
var status = store.SSOWriteSiteInfo(args(0), args(1), args(2), args(2), args(3), "");
WScript.Quit(status == 0 ? 0 : 4);
