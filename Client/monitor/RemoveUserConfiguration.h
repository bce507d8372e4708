// "uninstall": removes the values the monitor publishes for the agency-management system.
#pragma once

// Deletes HKEY_CURRENT_USER "Software\DOV\RzClient", then "Software\DOV" when it is left empty.
void RemoveUserConfiguration();
