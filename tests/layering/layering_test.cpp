/*
 * Tests the layer rules in three steps: table parsing and its order check on README texts, the
 * include scan on small trees written to a temporary folder, and at last the real source tree. The
 * include cases and the real tree go through LayeringProblems, so they exercise the same path from
 * README.md to messages. Expected and actual message lists are joined to one text before they are
 * compared, which makes their order part of the expectation. The include cases share one fixture
 * table, kReadme, and differ only in the files they write.
 */
#include "layering/layer_rules.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace moj::test;

namespace {

// Each line gets its own line break, so {"ab"} and {"a", "b"} stay different. An empty list gives
// empty text, which is what a case without problems expects.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Each row passed in must end with its own line break, since nothing is added between or after
// rows.
std::string Table(const std::string& rows)
{
    return "| folder | what | may include |\n|---|---|---|\n" + rows;
}

// A start-up over a window over two sibling layers over a host layer, and a row that holds no
// sources.
const std::string kReadme = "# Fixture\n\n" +
                            Table("| `main/` | start-up | `top/`, `left/`, `base/` |\n"
                                  "| `top/` | the window, its menus | `left/`, `right/`, `base/` |\n"
                                  "| `left/` | widgets | `base/` |\n"
                                  "| `right/` | settings | `base/` |\n"
                                  "| `base/` | the host | |\n"
                                  "| `pictures/` | no sources | |\n") +
                            "\nProse after the table.\n| not | a row |\n";

// What is wrong with the tree at root: the table first, then the includes.
std::vector<std::string> LayeringProblems(const std::filesystem::path& root)
{
    // The README.md at the root supplies the table, so a fixture tree needs one just as the real
    // tree does.
    const std::vector<Layer> layers = ParseLayerTable(ReadFile((root / "README.md").string()));
    std::vector<std::string> problems = CheckLayerTable(layers);
    // The scan runs even when the table has problems, so one failure shows both kinds. With no
    // rows at all it adds nothing to the missing-table message. The strings belong to a temporary
    // vector, so they can be moved out.
    for (std::string& violation : FindViolations(root, layers))
        problems.push_back(std::move(violation));
    return problems;
}

// GoogleTest puts this after the test name, as in
// Table/LayerOrderTest.ProblemsAreReported/NoTable. Names must therefore be unique within a suite
// and hold only letters, digits and underscores.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// --- The table ------------------------------------------------------------------------------

TEST(LayerTableTest, RowsInOrderWithTheirLastColumn)
{
    // Each row is flattened to "folder: names", so one comparison covers the row order, the order
    // of the names and the rows with none. The fixture also has a comma in a middle cell, "the
    // window, its menus", which must not be split, and a row-like line after the prose, which must
    // not be read.
    std::vector<std::string> rows;
    for (const Layer& layer : ParseLayerTable(kReadme)) {
        std::string row = layer.Folder + ":";
        for (const std::string& name : layer.MayInclude)
            row += " " + name;
        rows.push_back(row);
    }
    EXPECT_EQ(Join(rows), "main: top left base\ntop: left right base\nleft: base\nright: base\nbase:\npictures:\n");
}

struct TableCase {
    std::string name;
    // The whole README text, usually built with Table(); the NoTable case writes its own, with
    // other headings.
    std::string readme;
    // The expected messages in the order CheckLayerTable gives them; empty for a proper table.
    std::vector<std::string> problems;
};

// GoogleTest finds this through the namespace of the argument type, so it must stay beside
// TableCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayerOrderTest : public ::testing::TestWithParam<TableCase> {};

// Goes through the parser instead of building Layer values by hand, so the row positions that the
// order check compares come from the text of the case.
TEST_P(LayerOrderTest, ProblemsAreReported)
{
    const TableCase& c = GetParam();
    EXPECT_EQ(Join(CheckLayerTable(ParseLayerTable(c.readme))), Join(c.problems));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, LayerOrderTest, ::testing::Values(
    TableCase{"ProperOrder", kReadme, {}},
    TableCase{"MayIncludeRowAbove", Table("| `a/` | | |\n| `b/` | | `a/` |\n"),
              {"b/ may include a/, which is not below it"}},
    TableCase{"MayIncludeItself", Table("| `a/` | | `a/` |\n"), {"a/ may include a/, which is not below it"}},
    TableCase{"MayIncludeFolderWithoutRow", Table("| `a/` | | `vendor/`, `b/` |\n| `b/` | | |\n"),
              {"a/ may include vendor/, which has no row"}},
    TableCase{"FolderWithTwoRows", Table("| `a/` | | |\n| `a/` | | |\n"), {"a/ has two rows"}},
    TableCase{"RowInsideAnotherFolder", Table("| `a/b/` | | `a/` |\n| `a/` | | |\n"),
              {"a/b/ lies inside another folder; a layer is a folder of the root"}},
    TableCase{"NoTable", "# Layout\n\n| name | use |\n|---|---|\n| `a/` | |\n",
              {"no layer table (| folder | what | may include |)"}}
), CaseName<TableCase>);
// clang-format on

// --- The includes ---------------------------------------------------------------------------

struct IncludeCase {
    std::string name;
    // Only the including files need to be listed. The scan reads text and never opens an include's
    // target, so "top/window.h" need not exist.
    std::vector<std::pair<std::string, std::string>> files; // path below the root, text
    // The order follows the rows of the table, then the sorted paths within a row, and then the
    // lines. That is why main/ comes before top/ in StartUpOverTheWindow.
    std::vector<std::string> problems;
};

void PrintTo(const IncludeCase& c, std::ostream* os)
{
    *os << c.name;
}

class IncludeRuleTest : public ::testing::TestWithParam<IncludeCase> {};

// Most rows of kReadme have no folder in a given tree, and the scan skips those rows.
TEST_P(IncludeRuleTest, ForbiddenIncludesAreReported)
{
    const IncludeCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "README.md", kReadme);
    for (const auto& [path, text] : c.files) {
        // The folders are made before the file is written, as a path may be nested, like
        // base/fs/deep/io.cpp. A folder that is already there is no error.
        std::filesystem::create_directories(std::filesystem::path(dir / path).parent_path());
        WriteFile(dir / path, text);
    }
    EXPECT_EQ(Join(LayeringProblems(dir.Path())), Join(c.problems));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Includes, IncludeRuleTest, ::testing::Values(
    IncludeCase{"UpwardInclude",
                {{"base/host.h", "#pragma once\n\n#include \"left/widget.h\"\n"}},
                {"base/host.h:3 includes left/widget.h (layer base/ may include no other layer)"}},
    IncludeCase{"UnlistedSibling",
                {{"left/widget.cpp", "#include \"left/widget.h\"\n#include \"right/settings.h\"\n"}},
                {"left/widget.cpp:2 includes right/settings.h (layer left/ may include only base/)"}},
    IncludeCase{"OwnAndListedFoldersPass",
                {{"top/window.cpp", "#include \"top/window.h\"\n#include \"left/widget.h\"\n"
                                    "#include \"right/settings.h\"\n#include \"base/host.h\"\n"},
                 {"left/widget.h", "#include \"base/host.h\"\n"}},
                {}},
    IncludeCase{"NestedFileBelongsToItsTopFolder",
                {{"base/fs/deep/io.cpp", "#include \"base/host.h\"\n#include \"top/window.h\"\n"}},
                {"base/fs/deep/io.cpp:2 includes top/window.h (layer base/ may include no other layer)"}},
    IncludeCase{"BlanksAroundTheHash",
                {{"right/settings.cpp", "  #  include \"top/window.h\"\n\t#include\t\"left/widget.h\"\n"}},
                {"right/settings.cpp:1 includes top/window.h (layer right/ may include only base/)",
                 "right/settings.cpp:2 includes left/widget.h (layer right/ may include only base/)"}},
    IncludeCase{"CommentedOutIncludeIgnored",
                {{"base/host.cpp", "// #include \"top/window.h\"\n  //#include \"left/widget.h\"\n"}},
                {}},
    IncludeCase{"NonLayerIncludesIgnored",
                {{"left/widget.cpp", "#include \"moc_widget.cpp\"\n#include \"support/temp_dir.h\"\n"
                                     "#include \"topper/x.h\"\n#include <top/window.h>\n#include \"top.h\"\n"}},
                {}},
    IncludeCase{"StartUpOverTheWindow",
                {{"main/start.cpp", "#include \"top/window.h\"\n#include \"right/settings.h\"\n"},
                 {"top/window.cpp", "#include \"main/start.h\"\n"}},
                {"main/start.cpp:2 includes right/settings.h (layer main/ may include only top/, left/, base/)",
                 "top/window.cpp:1 includes main/start.h (layer top/ may include only left/, right/, base/)"}},
    IncludeCase{"OnlySourcesUnderARowAreChecked",
                {{"tests/left_test.cpp", "#include \"top/window.h\"\n"},
                 {"left/notes.txt", "#include \"top/window.h\"\n"}},
                {}}
), CaseName<IncludeCase>);
// clang-format on

// --- This tree ------------------------------------------------------------------------------

TEST(SourceTreeTest, EveryIncludeKeepsToTheLayers)
{
    const char* root = std::getenv("MOJ_SOURCE_DIR");
    // ASSERT, not EXPECT: it leaves the test here, before a null pointer could be turned into a
    // path.
    ASSERT_NE(root, nullptr) << "MOJ_SOURCE_DIR is not set; run the test through ctest";
    const std::vector<std::string> problems = LayeringProblems(root);
    // The joined list is printed on failure, one problem to a line, so a single run shows them
    // all.
    EXPECT_TRUE(problems.empty()) << Join(problems);
}

} // namespace
