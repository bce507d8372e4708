// -RegServer / -UnregServer: the stand-in as the local server of "InternetExplorer.Application"
// (HKLM: Wine reads no per-user classes). The values it replaces are kept under its own class key
// and put back by -UnregServer.
#pragma once

bool RegisterStandIn();
bool UnregisterStandIn();

// The test fixture (ctest "iestandin"): -FixtureSetup writes the settings from the service
// stand-in's port (CORV_STUB_HTTP_PORT), points App Paths\IEXPLORE.EXE here and names the folder
// "pdfcaptures" beside the program (".K" added in test shard K > 0) as the PDF printer's capture
// folder (HKLM "Software\DOV Services\Corvanelink", value "Software\ZEP\PDFDirectory");
// -FixtureCleanup ends the stand-ins that the journal names and puts all three back.
bool SetUpFixture();
bool CleanUpFixture();

std::wstring OwnPath();
