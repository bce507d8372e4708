// The document: only its title (the page title); nothing is read or stored.
#pragma once

#include <afxwin.h>

class CCVLPortDoc : public CDocument {
    DECLARE_DYNCREATE(CCVLPortDoc)
public:
    CCVLPortDoc() noexcept = default;
};
