// The named arguments of a playback: what the script host's command line carries to the
// bootstrap and the carrier's playback script, each as one switch "/name:value".
//
// Names are letters, digits and "_"; values may hold any character but a quote or a control
// character, and are quoted as CommandLineToArgvW (and so the script host) reads them back, so a
// blank, "/" or " /server:..." inside a value never becomes an argument of its own. The
// credential switches "su", "sw", "sp", "sc" and the test switch "d" are the object's own, and
// there is at most one "server" (names compare without regard to case, as the script host
// matches them).
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class PlaybackParameters {
public:
    // Adds a switch. E_INVALIDARG, with nothing stored, for a name or value that the rule refuses.
    HRESULT Add(const std::wstring& name, const std::wstring& value);
    void Clear() { m_items.clear(); }

    // The value of the "server" switch; false when there is none.
    bool Server(std::wstring* value) const;

    // Each switch, in the order added, appended to the command line.
    void AppendTo(std::wstring* commandLine) const;

    const std::vector<std::pair<std::wstring, std::wstring>>& Items() const { return m_items; }

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_items;
};

// True for a name of letters, digits and "_" (one at least).
bool IsSwitchName(const std::wstring& name);

// True for a value without a quote or a control character.
bool IsSwitchValue(const std::wstring& value);

// True for the names of the object's own switches (su, sw, sp, sc, d), in any case.
bool IsReservedSwitchName(const std::wstring& name);

// Appends " /name:value", the value quoted when it is empty or holds a blank or a tab, with the
// backslashes before the closing quote doubled. The value must pass IsSwitchValue.
void AppendSwitch(std::wstring* commandLine, const wchar_t* name, const std::wstring& value);
