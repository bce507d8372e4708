// The part of ATL's window header that this project uses: windows, dialogs and message maps.
#pragma once

#include "atlbase.h"
#include "CDialogImpl.h"
#include "CSimpleDialog.h"
#include "CWindowImpl.h"
