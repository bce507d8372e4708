// The HTML view: a view hosting the WebBrowser control.
#pragma once

#include "afxext.h"
#include "afxocc.h"
#include "CHtmlView.h"
