/*
 * Keeps the figure functions that other files register by name and runs them from main in name
 * order.
 */
#include "SupportBench.h"

#include <windows.h>

#include <stdio.h>

#include <map>

namespace corvbench {
namespace {

// A function-local static is built on first use, so registrations from other files' static
// initializers find the map ready.
std::map<std::string, SupportFigure>& Figures() {
    static std::map<std::string, SupportFigure> figures;
    return figures;
}

}  // namespace

// A duplicate name returns false and keeps the first function.
bool AddSupportFigure(const char* name, SupportFigure run) { return Figures().emplace(name, run).second; }

std::string BuildFolder() { return CORV_BUILD_DIR_WINDOWS "\\"; }

}  // namespace corvbench

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    int rc = 0;
    for (const auto& [name, run] : corvbench::Figures()) {
        // With no argument the filter is empty and matches every name.
        if (name.find(only) == std::string::npos) continue;
        printf("== %s\n", name.c_str());
        fflush(stdout);
        // The results are ORed, so the exit code is 1 when any figure could not measure.
        rc |= run();
    }
    return rc;
}
