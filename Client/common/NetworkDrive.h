// Mapping network (UNC) paths to the drive letters connected to their shares.
#pragma once

#include <windows.h>

#include <atlstr.h>

// Maps "\\server\share\rest" to "X:\rest" when drive X: is connected to "\\server\share".
bool UNCPathToDrivePath(const char* pszPath, CStringA* pstrDrivePath);

// One connection's part of the mapping: when the path lies on the remote name (compared without
// regard to case, and only up to a path-component boundary), the result becomes the local name
// followed by the rest of the path.
bool MatchUNCPathToConnection(const char* pszPath, const char* pszLocalName, const char* pszRemoteName,
                              CStringA* pstrDrivePath);

// Logs the network layer's extended error, when it has one.
void LogWNetExtendedError();
