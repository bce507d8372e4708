// Resource ids of the product dialog base's tests.
#pragma once

#define IDD_CORV_TEST_DIALOG 300
#define IDD_CORV_TEST_MODELESS 301
#define IDI_CORV_TEST_OTHER 202
#define IDC_CORV_TEST_HANDLED 3
#define IDC_CORV_TEST_EDIT 5
#define IDC_CORV_TEST_OUTSIDE 8
