// The configuration check at start: product code, published values, polling, and the export
// directory (repaired through the export-directory dialog when it cannot be used).
#pragma once

// Fills the process state (TheMonitor()); false, after its box, when the monitor cannot run.
bool ValidateConfiguration();
