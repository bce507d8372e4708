// The test class of CorvAtlTest.dll from JScript, as web pages and playback scripts call the
// product's classes: by ProgID, late-bound through IDispatch.
var PROGID = "CorvAtl.TestObject";

test("creates the class by its ProgIDs and calls a method", function () {
    var o = new ActiveXObject(PROGID);
    expect.eq(o.Add(40, 2), 42);
    var versioned = new ActiveXObject(PROGID + ".1");
    expect.eq(versioned.Add(-1, -2), -3);
});

test("reads and writes a property", function () {
    var o = new ActiveXObject(PROGID);
    expect.eq(o.Name, "initial");
    o.Name = "It's \"quoted\" \u00e9";
    expect.eq(o.Name, "It's \"quoted\" \u00e9");
});

test("a failing method's description arrives as e.message", function () {
    var o = new ActiveXObject(PROGID);
    var e = expect.throws(function () { o.Fail("The export directory is missing."); });
    expect.eq(e.message, "The export directory is missing.");
    expect.eq(e.description, "The export directory is missing.");
    expect.eq(e.number >>> 0, 0x80040201);
});

test("a failing construction fails the creation with its error", function () {
    var o = new ActiveXObject(PROGID);
    o.FailNextConstruct(0x80070005 | 0);
    var e = expect.throws(function () { new ActiveXObject(PROGID); });
    expect.eq(e.number >>> 0, 0x800A01AD);  // "Automation server can't create object"
    expect.eq(new ActiveXObject(PROGID).Add(1, 1), 2);
});

test("an unknown member is a script error, not a crash", function () {
    var o = new ActiveXObject(PROGID);
    var e = expect.throws(function () { o.NoSuchMethod(); });
    expect.ok(e.number !== 0, "error number set");
});
