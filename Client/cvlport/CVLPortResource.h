// Resource and command ids of CVLPort (read by the resource compiler too: #defines only).
#pragma once

#define IDR_MAINFRAME 128
#define IDI_SECURE 130
#define IDI_UNSECURE 131
#define IDI_FORTEZZA 132
#define IDD_ABOUTBOX 100
#define IDP_OLE_INIT_FAILED 100
#define IDR_CVLPORT_APPID 103

#define IDC_ADDRESS 1000

#define ID_GO_BACK 32000
#define ID_GO_FORWARD 32001
#define ID_VIEW_STOP 32002
#define ID_VIEW_REFRESH 32003
#define ID_INDICATOR_SECURITY 32005

// The security texts: IDS_SECURE_UNSECURE + security state, for the states 0 to 6.
#define IDS_SECURE_UNSECURE 256
#define IDS_SECURE_MIXED 257
#define IDS_SECURE_UNKNOWN 258
#define IDS_SECURE_40 259
#define IDS_SECURE_56 260
#define IDS_SECURE_FORTEZZA 261
#define IDS_SECURE_128 262
