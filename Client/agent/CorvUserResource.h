// Resource ids of CorvUser.exe.
#pragma once

// Registry scripts (REGISTRY): the application id, then one per agent class.
#define IDR_CORVUSER_APPID 101
#define IDR_SSOAGENT 102
#define IDR_REQUESTAGENT 103
#define IDR_EXPORTDIRECTORYAGENT 104
