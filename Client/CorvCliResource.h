// Resource ids of CorvCli.dll.
#pragma once

// Registry scripts (REGISTRY): the application id, then one per class (102 to 113).
#define IDR_CORVCLI_APPID 101
#define IDR_EFS 102
#define IDR_SSOSCRIPT 105
#define IDR_REQUEST 107
#define IDR_CORVINFO 108
#define IDR_CORVUTIL 109
#define IDR_EXPORTDIRECTORY 110
#define IDR_CORVFILE 111
#define IDR_JDXCONVERT 113

// Strings.
#define IDS_PRODUCT_NAME 101      // "Corvanelink"
#define IDS_SSO_PRODUCT_NAME 258  // "Corvanelink SSO"

// The login prompts' messages.
#define IDS_LOGIN_FAILED 262      // "Could not login, try again."
#define IDS_ERROR_INFO 263        // CR LF "Info: ", followed by the credential manager's description
#define IDS_CREATE_DB_FAILED 266  // "Could not create the SSO database file, try again."

// The credential manager's messages (CEFS's error table maps each SSOERRORCODE to one of them).
#define IDS_SSOERR_UNDEFINED 512
#define IDS_SSOERR_SITE_NOT_FOUND 513
#define IDS_SSOERR_PWD_TOO_SHORT 514
#define IDS_SSOERR_CRYPT_INIT 515
#define IDS_SSOERR_PWD_MISMATCH 516
#define IDS_SSOERR_BAD_LOGIN 518
#define IDS_SSOERR_TOO_MANY_FAILED_LOGINS 519
#define IDS_SSOERR_ACCESS_DENIED 520
#define IDS_SSOERR_NOT_LOGGED_IN 521
#define IDS_SSOERR_NO_MASTER_ACCESS 522
#define IDS_SSOERR_PWD_TOO_SIMPLE 523
#define IDS_SSOERR_DB_ERROR 524
#define IDS_SSOERR_INVALID_FIELD 525
#define IDS_SSOERR_CHANGE_DB_PATH 526
#define IDS_SSO_CLIENT_OUT_OF_DATE 527     // "%s" is the product name
#define IDS_SSO_NAMEPWD_TOO_LONG 528       // shown by the login dialogs
#define IDS_SSOERR_DB_CREATE_FAILED 529
#define IDS_SSO_POINTER_MISSING 530
#define IDS_SSO_NAME_TOO_SHORT 531         // shown by the login dialogs
#define IDS_SSOERR_INVALID_SITE 532
#define IDS_SSOERR_ENCRYPTION_ERROR 533
#define IDS_SSOERR_INVALID_VALUE 534
#define IDS_SSO_TEST_RESULT 535
#define IDS_SSOERR_USERNAME_NOSPACES 536

// The login dialog (CLoginDlg) and its controls.
#define IDD_LOGIN 102
#define IDC_LOGIN_USERNAME 201
#define IDC_LOGIN_PASSWORD 202
#define IDC_SAVE_USERNAME 204

// The new master login dialog (CDBLoginInfoDlg) and its controls.
#define IDD_DBLOGININFO 203
#define IDC_DB_USERNAME 201
#define IDC_DB_PASSWORD 202
#define IDC_DB_CONFIRM 203
#define IDC_GOTO_CONFIGURATION 211

// The icon group of the library's dialogs and message boxes.
#define IDI_CORVCLI 201
