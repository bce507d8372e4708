// The part of ATL's control header that this project uses.
#pragma once

#include "atlcom.h"
#include "IObjectSafetyImpl.h"
