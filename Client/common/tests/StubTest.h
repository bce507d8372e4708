// Fixtures of the tests that talk to the service stand-in: COM on the test's thread, the
// stand-in reset to its built-in answers, and (for the scheme tests) its HTTP or HTTPS base URL.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ServiceStubClient.h"

namespace corvtest {

class StubTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
    }
    void TearDown() override { CoUninitialize(); }

    // One part of the last request to the path ("" when there was none).
    std::string Last(const std::string& path, const std::string& part) const {
        std::string value;
        stub.LastRequest(path, part, &value);
        return value;
    }
    bool SetBody(const std::string& path, const std::string& body, int status = 200) const {
        StubAnswer answer;
        answer.status = status;
        answer.body = body;
        return stub.SetAnswer(path, answer);
    }

    ServiceStubClient stub;
};

// Runs once over HTTP and once over HTTPS.
class StubSchemeTest : public StubTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Https() const { return GetParam(); }
    std::string Base() const { return Https() ? stub.HttpsUrl() : stub.HttpUrl(); }
    std::string Url(const std::string& path) const { return Base() + path; }
};

inline std::string SchemeName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Https" : "Http"; }

}  // namespace corvtest

#define CORV_INSTANTIATE_SCHEMES(fixture) \
    INSTANTIATE_TEST_SUITE_P(Schemes, fixture, ::testing::Bool(), corvtest::SchemeName)
