// Resource ids of the framework's test program.
#pragma once

#define IDR_TESTFRAME 128
#define IDC_TEST_EDIT 1000
#define IDC_TEST_BUTTON 1001
#define IDS_PANE_TIP 256

// Commands and who handles them.
#define ID_TEST_VIEWCMD 32100
#define ID_TEST_DOCCMD 32101
#define ID_TEST_FRAMECMD 32102
#define ID_TEST_APPCMD 32103
#define ID_TEST_BOTHCMD 32104
#define ID_TEST_DECLINED 32105
#define ID_TEST_NOHANDLER 32106
#define ID_TEST_DISABLED 32107
#define ID_TEST_THROWS 32108

// Status-bar indicators: one with an update handler, one without.
#define ID_INDICATOR_TEST 32110
#define ID_INDICATOR_NONE 32111
