// The E_NOTIMPL bases of the stand-in's objects (tools/comstubs), with the declarations they need.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>

#include "ComStubs.h"
