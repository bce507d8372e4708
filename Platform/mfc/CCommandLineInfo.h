// The program's command line as the framework understands it. Switches begin with "/" or "-"
// and are compared without regard to case:
//   Embedding, Automation      m_bRunEmbedded / m_bRunAutomated (no window is wanted)
//   Register, Regserver        AppRegister; with "PerUser" appended also m_bRegisterPerUser
//   Unregister, Unregserver    AppUnregister; likewise
//   p / pt                     FilePrint / FilePrintTo (pt takes printer, driver, port after the file)
//   dde                        FileDDE
//   nologo                     no splash screen
// Other switches are ignored. The first other argument is the file name (FileOpen).
#pragma once

#include <windows.h>
#include "CObject.h"
#include "CString.h"

class CCommandLineInfo : public CObject {
public:
    enum {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;

    CCommandLineInfo() = default;
    // One argument; bFlag: it began with "/" or "-" (pszParam has that removed); bLast: it is
    // the last one.
    virtual void ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    BOOL m_bRegisterPerUser = FALSE;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

protected:
    void ParseParamFlag(const char* pszParam);
    void ParseParamNotFlag(const TCHAR* pszParam);
    void ParseLast(BOOL bLast);
};
