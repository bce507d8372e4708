// Resource ids of CorvCli.dll.
#pragma once

// Registry scripts (REGISTRY): the application id, then one per class (102 to 113).
#define IDR_CORVCLI_APPID 101

// Strings.
#define IDS_PRODUCT_NAME 101      // "Corvanelink"
#define IDS_SSO_PRODUCT_NAME 258  // "Corvanelink SSO"

// The icon group of the library's dialogs and message boxes.
#define IDI_CORVCLI 201
