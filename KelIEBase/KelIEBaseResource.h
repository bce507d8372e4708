// Resource ids of KelIEBase.dll.
#pragma once

// Registry scripts (REGISTRY): the application id, then the browser automation object.
#define IDR_KELIEBASE_APPID 101
#define IDR_NETIEEMULATOR 102
// The page buffer and cursor classes.
#define IDR_SCCURSOR 103
#define IDR_SCPAGE 104

// Strings.
#define IDS_PROJNAME 100  // "KelIEBase"
