// Resource ids of the automatic update (UpdateDialogs.rc): its two dialogs and its messages.
#pragma once

// The update offer (CUpgradeOptionDlg) and its controls.
#define IDD_UPGRADE_OPTION 201
#define IDC_UPGRADE_YES 203
#define IDC_UPGRADE_LATER 205
#define IDC_UPGRADE_NO 206
#define IDC_UPGRADE_NO_TEXT 207
#define IDC_UPGRADE_NOTE 208
#define IDC_RELEASE_NOTES_LINK 210

// The warning before the update (CWarningDlg).
#define IDD_UPDATE_WARNING 202

// Messages. The caption is the product name (101 or 258), a blank and IDS_UPDATE.
#define IDS_UPDATE_ASK_ADMIN 256
#define IDS_UPDATE_ENABLE_AGAIN 257
#define IDS_UPDATE 259
#define IDS_UPDATE_UP_TO_DATE 260
#define IDS_UPDATE_NOT_AVAILABLE 261
#define IDS_UPDATE_NO_CONFIG 264
#define IDS_UPDATE_NOTIFY_ADMIN 265
