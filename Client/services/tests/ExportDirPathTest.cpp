// The export-directory path rule: only names directly inside the export directory pass.
#include <gtest/gtest.h>

#include "ExportDirPath.h"
#include "ServicesTestSupport.h"

namespace {

using servicestest::ExportDirTest;

struct PathCase {
    const char* name;
    const char* path;  // "@" stands for the export directory with its "\"
    HRESULT expected;
};

class PathRule : public ExportDirTest, public ::testing::WithParamInterface<PathCase> {};

std::string Expand(const std::string& text, const std::string& dir) {
    std::string result;
    for (char c : text) result += c == '@' ? dir + "\\" : std::string(1, c);
    return result;
}

TEST_P(PathRule, OnlyFilesOfTheExportDirectoryPass) {
    const PathCase& c = GetParam();
    EXPECT_EQ(c.expected, ValidateExportDirPath(Expand(c.path, exportDir).c_str())) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathRule,
    ::testing::Values(
        PathCase{"file_inside", "@DOV1.al3", S_OK},
        PathCase{"other_case", "@DOV1.AL3", S_OK},
        PathCase{"no_backslash", "DOV1.al3", S_FALSE},
        PathCase{"backslash_first_only", "\\DOV1.al3", S_FALSE},
        PathCase{"other_folder", "C:\\windows\\win.ini", E_INVALIDARG},
        PathCase{"subfolder", "@sub\\x.txt", E_INVALIDARG},
        PathCase{"parent_part", "@..\\x.txt", E_INVALIDARG},
        PathCase{"parent_inside_name", "@x\\..\\y.txt", E_INVALIDARG},
        PathCase{"slash", "@sub/x.txt", E_INVALIDARG},
        PathCase{"slash_parent", "@../x.txt", E_INVALIDARG},
        PathCase{"stream", "@x.txt:secret", E_INVALIDARG},
        PathCase{"device", "@CON", E_INVALIDARG},
        PathCase{"device_with_extension", "@nul.txt", E_INVALIDARG},
        PathCase{"device_com", "@com1", E_INVALIDARG},
        PathCase{"device_alone", "LPT1", E_INVALIDARG},
        PathCase{"not_a_device", "@console.txt", S_OK},
        PathCase{"long_form", "\\\\?\\C:\\x.txt", E_INVALIDARG},
        PathCase{"device_form", "\\\\.\\C:\\x.txt", E_INVALIDARG},
        PathCase{"wildcard_star", "@*.al3", E_INVALIDARG},
        PathCase{"wildcard_question", "@DOV?.al3", E_INVALIDARG},
        PathCase{"wildcard_without_folder", "*.al3", E_INVALIDARG}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(ExportDirTest, PatternsAllowWildcardsInTheNameOnly) {
    EXPECT_EQ(S_OK, ValidateExportDirPattern((exportDir + "\\DOV?.*").c_str()));
    EXPECT_EQ(E_INVALIDARG, ValidateExportDirPattern((exportDir + "\\..\\*.*").c_str()));
    EXPECT_EQ(E_INVALIDARG, ValidateExportDirPattern((exportDir + "*\\x").c_str()));
}

TEST_F(ExportDirTest, ResolvingPutsTheExportDirectoryInFront) {
    CStringA path = "DOV1.al3";
    EXPECT_EQ(S_OK, ResolveExportPath(&path));
    EXPECT_EQ(exportDir + "\\DOV1.al3", std::string(path.GetString()));
    path = "\\DOV1.al3";
    EXPECT_EQ(S_FALSE, ResolveExportPath(&path));
    path = "x/../DOV1.al3";
    EXPECT_EQ(E_INVALIDARG, ResolveExportPath(&path));
}

}  // namespace
