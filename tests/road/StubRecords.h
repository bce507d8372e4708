// The requests that the service stand-in recorded, read through its "requests" control: what a
// page, a script or a browser sent, with the stand-in's own arrival time, so that the time between
// two requests is measured on one clock.
#pragma once

#include <string>
#include <vector>

#include "ServiceStubClient.h"

namespace road {

struct StubRecord {
    int seq = 0;
    double time = 0;    // seconds, the stand-in's clock
    std::string method;
    std::string path;
    std::string query;  // without "?"; empty when none
    std::string body;   // the bytes as sent
    int answerStatus = 0;
};

// The recorded requests for the path (empty: every path), in arrival order. False when the
// stand-in could not be asked.
bool ReadStubRecords(const corvtest::ServiceStubClient& stub, const std::string& path, std::vector<StubRecord>* records);

// The value of a "name=value" pair of a query or a form body ("&" between pairs), percent-decoded
// with "+" read as a blank; empty when the name is missing.
std::string FormValue(const std::string& text, const std::string& name);

}  // namespace road
