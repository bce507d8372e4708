// A DLL that carries nothing but its version resource (VersionFixture.rc).
