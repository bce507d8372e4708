// Resource ids of the test DLL.
#pragma once

#define IDR_CORVATLTEST_APPID 101
#define IDR_ATLTESTOBJECT 102
