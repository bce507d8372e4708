// The credential manager as a playback script or a service page would use it: created by ProgID
// and called late-bound through IDispatch.
var efs = new ActiveXObject("CorvCli.SSOCredMgr");
WScript.Echo("[EFS] created CorvCli.SSOCredMgr; SSO type \"" + efs.SSOType() + "\", product type \"" +
             efs.ProductType() + "\"");
WScript.Echo("[EFS] operating system: " + efs.GetOperatingSystem());

var secret = "policy 4711, agent 42";
var encrypted = efs.EncryptData("", "", "", secret, 0);
WScript.Echo("[EFS] EncryptData(\"" + secret + "\") = " + encrypted);
WScript.Echo("[EFS] DecryptData(...)    = \"" + efs.DecryptData("", "", encrypted) + "\"");

try {
    efs.SSOInit("<SSOClient>Demo</SSOClient><KeyLen>0</KeyLen>");
} catch (e) {
    WScript.Echo("[EFS] SSOInit with KeyLen 0 refused: 0x" + (e.number >>> 0).toString(16) + " \"" +
                 e.message + "\", LastError 0x" + (efs.LastError() >>> 0).toString(16));
}
