// The page that hosts a scriptable object, and whether the configured service server delivered it.
//
// An object created by a browser page gets a site (IObjectWithSite::SetSite) that leads to the
// page, the standard way: the site's IServiceProvider gives the browser (SID_SWebBrowserApp,
// IWebBrowser2::get_LocationURL); else the client site's container is the page's document
// (IOleClientSite::GetContainer, IHTMLDocument2::get_URL). Script engines pass a site of their
// own to every object that a script creates, also outside any browser (Windows Script Host):
// such a site leads to no browser, no document and no Internet host security manager.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atlstr.h>

class CallerPage {
public:
    enum class Kind {
        Page,                // a browser or document gave the page's address
        PageWithoutAddress,  // a browser, a document or a web host's security manager is there,
                             // but no address came from it
        NotAPage,            // nothing of a web page behind the site
    };

    // What the site leads to; the page's address into *url for Kind::Page.
    static Kind Examine(IUnknown* site, CStringA* url);

    // The rule of the scriptable objects: a caller is served when its site leads to no page (no
    // site, a script host) or to a page that the configured service server (RzUtilsGetCorvServerURL)
    // delivered over https. A refused page's address, if it gave one, goes into *page.
    static bool Serves(IUnknown* site, CStringA* page);

    // True when the page was served over https by the service server: its scheme is https and its
    // host (after any user information) and port (443 when none is given) are those of
    // serviceUrl. Hosts compare without regard to case; anything that does not parse is refused.
    static bool IsServedBy(const CStringA& pageUrl, const CStringA& serviceUrl);

    // The parts of an absolute URL with an authority: the scheme in lower case, the host as
    // written (an IPv6 literal with its brackets) and the port (the scheme's default when none is
    // given: 443 for https, 80 for http, else 0). False for anything else.
    static bool ParseOrigin(const CStringA& url, CStringA* scheme, CStringA* host, unsigned* port);
};
