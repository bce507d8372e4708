// Control containment: control sites and containers.
#pragma once

#include "afxdisp.h"
#include "COleControlContainer.h"
#include "COleControlSite.h"
