// support_bench: the figures of the support programs CorvInfo and CorvOpts. Each
// SupportBench*.cpp beside this file adds its figures with CORV_SUPPORT_FIGURE; the program runs
// them in the order of their names (only those whose name contains the first argument, if any).
#pragma once

#include <string>

namespace corvbench {

using SupportFigure = int (*)();  // prints its lines; returns 0, or 1 when it could not measure

bool AddSupportFigure(const char* name, SupportFigure run);

// The build folder as a Windows path ending in "\" (the programs under test are found there).
std::string BuildFolder();

}  // namespace corvbench

#define CORV_SUPPORT_FIGURE(function, name)                                                     \
    static int function();                                                                      \
    static const bool function##_added = corvbench::AddSupportFigure(name, function);           \
    static int function()
