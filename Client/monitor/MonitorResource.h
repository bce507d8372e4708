// Resource ids of RzLaunch.exe.
#pragma once

// The program's icon: the window's and both dialogs'.
#define IDI_MONITOR 103

// The export-directory dialog and the reasons it shows (string 101 follows each reason).
#define IDD_EXPORT_DIR 104
#define IDS_EXPORT_DIR_PLEASE 101
#define IDS_EXPORT_DIR_NOT_SET 102
#define IDS_EXPORT_DIR_MISSING 103
#define IDS_EXPORT_DIR_NOT_WRITABLE 104
#define IDC_EXPORT_DIR_EDIT 204
#define IDC_EXPORT_DIR_BROWSE 205
#define IDC_EXPORT_DIR_REASON 206

// The login-expiry warning.
#define IDD_LOGIN_EXPIRE 105
