/*
 * The registered message id, zero until InitInstance registers it.
 */
#include "CVLPortMessages.h"

UINT g_uHtmlGetObjectMessage = 0;
