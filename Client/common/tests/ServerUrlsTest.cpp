// The scheme rules applied to configured URLs.
#include "RzUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(VerifyProtocol, Https) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"svc.example", "https://svc.example"},
        {"http://svc.example/a", "https://svc.example/a"},
        {"https://svc.example", "https://svc.example"},
        {"HTTPS://svc.example", "HTTPS://svc.example"},
        {"HTTP://svc.example", "https://HTTP://svc.example"},  // the replacement is case-sensitive
        {"http://a/?next=http://b", "https://a/?next=https://b"},
        {"", "https://"},
    };
    for (const Case& c : cases) {
        CStringA url = c.in;
        VerifyProtocolHTTPS(&url);
        EXPECT_STREQ(url, c.out) << c.in;
    }
    VerifyProtocolHTTPS(nullptr);
}

TEST(VerifyProtocol, Http) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"svc.example", "http://svc.example"},
        {"https://svc.example", "http://svc.example"},
        {"http://svc.example", "http://svc.example"},
        {"HTTP://svc.example", "HTTP://svc.example"},
        {"httpd.example", "httpd.example"},  // only the first four characters are looked at
        {"https://a/?next=https://b", "http://a/?next=http://b"},
    };
    for (const Case& c : cases) {
        CStringA url = c.in;
        VerifyProtocolHTTP(&url);
        EXPECT_STREQ(url, c.out) << c.in;
    }
}

}  // namespace
