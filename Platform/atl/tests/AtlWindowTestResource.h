// Resource ids of the window tests.
#pragma once

#define IDD_TEST_DIALOG 300
#define IDD_TEST_MODELESS 301
#define IDC_TEST_HANDLED 3
#define IDC_TEST_EDIT 9
#define IDC_TEST_OTHER 8
