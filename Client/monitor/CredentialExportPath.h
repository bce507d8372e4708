// Where the monitor may write the credential export, which holds every credential in clear: a
// full path on a local fixed drive. Refused: relative paths, UNC paths, "\\?\" and "\\.\" forms,
// mapped network and removable drives, ".." components and stream names.
#pragma once

bool IsCredentialExportPathAllowed(const char* pszPath);
