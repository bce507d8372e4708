// CorvUser's agents from JScript under Windows Script Host: the export-directory agent is a
// script host's object like CorvCli's own (by both ProgIDs, late-bound through IDispatch, its file
// objects living in CorvUser); the SSO and request agents answer no IDispatch, so no script can
// create them. The export directory is a scratch folder for the script's life.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetSpecialFolder(2) + "\\corvuser-agent-js";
if (fso.FolderExists(folder)) fso.DeleteFolder(folder, true);
fso.CreateFolder(folder);
var restore = JSTest.setConfig({ ExportDir: [folder + "\\", "REG_SZ"] });

function names(list) {
    var a = new VBArray(list).toArray();
    a.sort();
    return a.join(",");
}

test("the export-directory agent lists the export directory's files by mask", function () {
    fso.CreateTextFile(folder + "\\a.txt").Close();
    fso.CreateTextFile(folder + "\\b.txt").Close();
    fso.CreateTextFile(folder + "\\c.xml").Close();
    fso.CreateFolder(folder + "\\d.txt");
    var ids = ["CorvUser.ExportDirectoryAgent", "CorvUser.ExportDirectoryAgent.1"];
    for (var i = 0; i < ids.length; i++) {
        var agent = new ActiveXObject(ids[i]);
        expect.eq(names(agent.ListFiles("*.txt")), "a.txt,b.txt", ids[i]);
        expect.eq(names(agent.ListFiles("*.*")), "a.txt,b.txt,c.xml", ids[i]);
    }
    expect.throwsCode(function () { agent.ListFiles("..\\*.*"); }, "0x80070057", "a parent folder in the mask");
});

test("a file opened through the agent is written and read back in CorvUser", function () {
    var agent = new ActiveXObject("CorvUser.ExportDirectoryAgent");
    var file = agent.OpenFile("note.txt", 2);
    file.ConversionMode = 1;
    file.Write("caf\u00e9 \u4e2d");
    file.Close();
    file = agent.OpenFile("note.txt", 1);
    file.ConversionMode = 1;
    expect.eq(file.Read(-1), "caf\u00e9 \u4e2d");
    file.Close();
    expect.eq(agent.FileInfo("note.txt", "size"), 9);
    agent.DeleteFile("note.txt");
    expect.ok(!fso.FileExists(folder + "\\note.txt"));
});

test("the SSO and request agents cannot be created by a script", function () {
    var ids = ["CorvUser.SSOAgent", "CorvUser.SSOAgent.1", "CorvUser.RequestAgent", "CorvUser.RequestAgent.1"];
    for (var i = 0; i < ids.length; i++) {
        var id = ids[i];
        expect.throws(function () { new ActiveXObject(id); }, id);
    }
});

test("the configuration is put back", function () {
    restore();
    fso.DeleteFolder(folder, true);
});
