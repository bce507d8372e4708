// Resource ids of the login-expiry dialog; the program's icon is 103.
#pragma once

#define IDD_LOGIN_EXPIRE 105
#define IDI_MONITOR_ICON 103
