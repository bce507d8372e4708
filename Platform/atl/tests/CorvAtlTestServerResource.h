// Resource ids of the test local server.
#pragma once

#define IDR_CORVATLTESTSERVER_APPID 101
#define IDR_ATLTESTSERVER 102
