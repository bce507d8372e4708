// Helpers of the playback tests: the script host processes that this test started, and what the
// service stand-in's playback script reported (every argument of its command line, posted to
// "/played" percent-encoded as UTF-8, one per line).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ServiceStubClient.h"
#include "TestProcess.h"

namespace playbacktest {

// The ids of the running script hosts (wscript.exe) that this process started.
inline std::vector<DWORD> ScriptHostsOfThisProcess() {
    return corvtest::ProcessesNamed("wscript.exe", GetCurrentProcessId());
}

// Ends the script hosts this process started (a script stopped by an error waits in a box).
inline void EndScriptHosts() {
    for (DWORD id : ScriptHostsOfThisProcess()) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!process) continue;
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// Waits until every script host this process started has ended; false at the time-out.
inline bool WaitForScriptHosts(DWORD timeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (ScriptHostsOfThisProcess().empty()) return true;
        Sleep(50);
    }
    return false;
}

inline std::wstring FromUtf8(const std::string& bytes) {
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    if (n) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    return text;
}

inline std::string PercentDecode(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The arguments that the last playback script reported to the stand-in.
inline std::vector<std::wstring> PlayedArguments(const corvtest::ServiceStubClient& stub) {
    std::vector<std::wstring> arguments;
    std::string body;
    if (!stub.Upload("/played", &body) || body.empty()) return arguments;
    size_t start = 0;
    for (;;) {
        const size_t end = body.find('\n', start);
        arguments.push_back(FromUtf8(PercentDecode(body.substr(start, end - start))));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

// For failure messages: the arguments one per line.
inline std::string Joined(const std::vector<std::wstring>& arguments) {
    std::string text;
    for (const std::wstring& a : arguments) {
        int n = WideCharToMultiByte(CP_UTF8, 0, a.data(), static_cast<int>(a.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(static_cast<size_t>(n), '\0');
        if (n) WideCharToMultiByte(CP_UTF8, 0, a.data(), static_cast<int>(a.size()), &bytes[0], n, nullptr, nullptr);
        text += "[" + bytes + "]\n";
    }
    return text;
}

}  // namespace playbacktest
