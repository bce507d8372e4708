// Resource ids of CorvOpts: dialog 102 and its controls, icon group 201.
#pragma once

#define IDD_OPTIONS 102
#define IDI_OPTIONS 201

#define IDC_LOGGING_ON 201
#define IDC_LOGGING_OFF 202
#define IDC_LOG_FILE 203
#define IDC_SERVER 204
#define IDC_SERVER_PORT 205
#define IDC_AUTOUPDATE_ON 206
#define IDC_AUTOUPDATE_OFF 207
#define IDC_DIARY_ON 208
#define IDC_DIARY_OFF 209
#define IDC_MINUTES 210
#define IDC_SECONDS 211
#define IDC_DAYS 212
#define IDC_TEST_SERVER 213
