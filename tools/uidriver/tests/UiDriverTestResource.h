// Resource ids of the driver's own test.
#pragma once

#define IDD_PROBE 100
#define IDC_PROBE_NAME 201
#define IDC_PROBE_SECRET 202
#define IDC_PROBE_CHECK 204
#define IDC_PROBE_HIDDEN 205
