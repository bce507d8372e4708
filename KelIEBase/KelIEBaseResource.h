// Resource ids of KelIEBase.dll.
#pragma once

// Registry scripts (REGISTRY): the application id, then the browser automation object.
#define IDR_KELIEBASE_APPID 101
#define IDR_NETIEEMULATOR 102

// Strings.
#define IDS_PROJNAME 100  // "KelIEBase"
