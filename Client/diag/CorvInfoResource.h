// Resource ids of CorvInfo.exe.
#pragma once

#define IDD_INFO 101
#define IDC_REPORT 201
#define IDC_COPY 203
#define IDC_CLOSE 204
// The program's icon group, big and small (the dialogs' icon by convention).
#define IDI_CORVINFO 201
