/*
 * Turns command-line arguments, handed over one at a time, into the fields of CCommandLineInfo.
 * Each argument is routed by ParseParam, either as a switch or as a plain argument. After the last
 * argument, ParseLast settles the shell command and the splash flag.
 */
#include "CCommandLineInfo.h"

namespace {

bool Is(const char* p, const char* name) { return ::lstrcmpiA(p, name) == 0; }

}  // namespace

void CCommandLineInfo::ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast) {
    if (bFlag)
        ParseParamFlag(pszParam);
    else
        ParseParamNotFlag(pszParam);
    // Every argument passes through ParseLast, but it only acts when bLast is set.
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(const char* pszParam) {
    // Names are compared whole and without regard to case, so "p" does not match "pt" and the
    // order of these tests does not matter.
    if (Is(pszParam, "pt")) {
        m_nShellCommand = FilePrintTo;
    } else if (Is(pszParam, "p")) {
        m_nShellCommand = FilePrint;
    } else if (Is(pszParam, "Register") || Is(pszParam, "Regserver")) {
        m_nShellCommand = AppRegister;
    } else if (Is(pszParam, "RegisterPerUser") || Is(pszParam, "RegserverPerUser")) {
        m_nShellCommand = AppRegister;
        m_bRegisterPerUser = TRUE;
    } else if (Is(pszParam, "Unregister") || Is(pszParam, "Unregserver")) {
        m_nShellCommand = AppUnregister;
    } else if (Is(pszParam, "UnregisterPerUser") || Is(pszParam, "UnregserverPerUser")) {
        m_nShellCommand = AppUnregister;
        m_bRegisterPerUser = TRUE;
    } else if (Is(pszParam, "dde")) {
        m_nShellCommand = FileDDE;
    } else if (Is(pszParam, "Embedding")) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (Is(pszParam, "Automation")) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    } else if (Is(pszParam, "nologo")) {
        m_bShowSplash = FALSE;
    }
}

void CCommandLineInfo::ParseParamNotFlag(const TCHAR* pszParam) {
    // The first plain argument is the file name wherever it appears. For "/pt a.doc prn drv port"
    // this gives file a.doc, printer prn, driver drv and port port.
    if (m_strFileName.IsEmpty()) {
        m_strFileName = pszParam;
    } else if (m_nShellCommand == FilePrintTo) {
        if (m_strPrinterName.IsEmpty())
            m_strPrinterName = pszParam;
        else if (m_strDriverName.IsEmpty())
            m_strDriverName = pszParam;
        else if (m_strPortName.IsEmpty())
            m_strPortName = pszParam;
    }
}

void CCommandLineInfo::ParseLast(BOOL bLast) {
    if (!bLast) return;
    // Naming a file without a command means opening it.
    if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
    // The splash flag is recomputed here from the embedded and automated flags alone.
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}
