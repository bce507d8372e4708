// The playback bootstrap "CorvPPt.js": a small JScript program in the export directory that the
// Windows Script Host runs with the playback's switches. It reads the switches "/name:value" of
// its command line, fetches "cpscript.asp" with the carrier and script name from the server that
// "server" names (https only; "https://" when no scheme is given) and runs the answer in its own
// scope when the server answered 200 with a text. The playback script then reads the other
// switches itself.
#pragma once

#include <windows.h>

#include <atlstr.h>

inline constexpr char kPlaybackBootstrapName[] = "CorvPPt.js";

// The bootstrap's text: 8-bit, CR LF line ends.
extern const char kPlaybackBootstrap[];

enum class BootstrapStep { None, Create, Write };

// Makes sure the file holds exactly the bootstrap: a missing file, or one whose bytes differ
// (the script receives the user's credentials), is written. S_OK when the file is ready; else the
// failing HRESULT and the step that failed (a file that could not be written is deleted).
HRESULT EnsurePlaybackBootstrap(const CStringA& path, BootstrapStep* failedStep);
