/*
 * Reads a layer table out of README text, checks that it runs from top to bottom, and scans source
 * files for quoted includes that go against it. ParseLayerTable turns the text into rows, and the
 * two checks take those rows, whose position in the vector is their rank. A path belongs to the
 * row named by its first folder. Neither check changes the rows, so a caller can run both on one
 * table and join the messages.
 */
#include "layering/layer_rules.h"

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace moj::test {

namespace {

// Carriage returns count as blanks, so CRLF text gives the same cells and include lines as LF
// text. Text made of blanks alone gives an empty view.
std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The pieces of text between separators, each trimmed.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    // There is one piece more than there are separators, so "a,,b" gives "a", "" and "b", and
    // empty text gives one empty piece. The pieces are views and last only as long as the text
    // behind them.
    std::vector<std::string_view> pieces;
    for (;;) {
        const size_t at = text.find(separator);
        pieces.push_back(Trim(text.substr(0, at)));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

// The cells of a line "| a | b |"; empty when the line is not a table row.
std::vector<std::string_view> Cells(std::string_view line)
{
    line = Trim(line);
    // The size test keeps a lone bar from counting as both edges, which would make size() - 2 wrap
    // around.
    if (line.size() < 2 || !line.starts_with('|') || !line.ends_with('|'))
        return {};
    return Split(line.substr(1, line.size() - 2), '|');
}

// "`engine/`" -> "engine".
std::string FolderName(std::string_view cell)
{
    std::string name;
    std::copy_if(cell.begin(), cell.end(), std::back_inserter(name), [](char c) { return c != '`'; });
    // Trimmed again, because dropping the backticks can leave blanks from inside them at the ends.
    name = std::string(Trim(name));
    if (name.ends_with('/'))
        name.pop_back();
    return name;
}

bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The row of a path below the root: the one of its first folder; null for none.
const Layer* RowOf(const std::vector<Layer>& layers, std::string_view path)
{
    // A path without a slash, such as "top.h", names no folder. The folder is compared whole, so
    // "topper/x.h" does not match the row "top".
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos)
        return nullptr;
    const std::string_view folder = path.substr(0, slash);
    for (const Layer& layer : layers)
        if (layer.Folder == folder)
            return &layer;
    return nullptr;
}

// The path of a line `#include "path"`, blanks allowed around the '#'; empty for any other line.
std::string_view QuotedInclude(std::string_view line)
{
    line = Trim(line);
    if (!line.starts_with('#'))
        return {};
    // The second trim is what accepts "#  include". A line that starts with "//" has already
    // failed the '#' test.
    line = Trim(line.substr(1));
    if (!line.starts_with("include"))
        return {};
    line = Trim(line.substr(7));
    if (!line.starts_with('"'))
        return {};
    line.remove_prefix(1);
    // Text after the closing quote is ignored. An include in angle brackets never gets here.
    const size_t close = line.find('"');
    return close == std::string_view::npos ? std::string_view{} : line.substr(0, close);
}

std::string Allowed(const Layer& layer)
{
    if (layer.MayInclude.empty())
        return "may include no other layer";
    std::string text = "may include only ";
    // Comparing addresses finds the first name, which gets no comma; this needs the loop to go by
    // reference. The names left and base give "may include only left/, base/".
    for (const std::string& name : layer.MayInclude)
        text += (&name == &layer.MayInclude.front() ? "" : ", ") + name + "/";
    return text;
}

std::vector<fs::path> SourceFiles(const fs::path& dir)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        const fs::path extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
            files.push_back(entry.path());
    }
    // Directory iteration has no set order; sorting keeps the messages in the same order on each
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::vector<Layer> ParseLayerTable(std::string_view readme)
{
    std::vector<Layer> layers;
    bool inTable = false;
    for (std::string_view line : Split(readme, '\n')) {
        const std::vector<std::string_view> cells = Cells(line);
        if (!inTable) {
            // Only the first and last headings are compared, and they must match exactly; the
            // columns between them are free.
            inTable = cells.size() >= 2 && cells.front() == "folder" && cells.back() == "may include";
            continue;
        }
        // The first line that is not a row ends the table, so a later table is not read.
        if (cells.empty())
            break;
        if (cells.front().find_first_not_of("-:") == std::string_view::npos)
            continue; // the |---|---| line under the header
        Layer layer{FolderName(cells.front()), {}};
        // An empty last cell still splits into one empty piece, which the name test drops, leaving
        // MayInclude empty.
        for (std::string_view item : Split(cells.back(), ','))
            if (std::string name = FolderName(item); !name.empty())
                layer.MayInclude.push_back(name);
        layers.push_back(layer);
    }
    return layers;
}

std::vector<std::string> CheckLayerTable(const std::vector<Layer>& layers)
{
    if (layers.empty())
        return {"no layer table (| folder | what | may include |)"};
    std::vector<std::string> problems;
    for (auto row = layers.begin(); row != layers.end(); ++row) {
        // A first cell that holds just a slash is reduced to an empty name. With no name to quote,
        // the message gives the row's place, counted from 1.
        if (row->Folder.empty())
            problems.push_back("row " + std::to_string(row - layers.begin() + 1) + " names no folder");
        else if (row->Folder.find('/') != std::string::npos)
            problems.push_back(row->Folder + "/ lies inside another folder; a layer is a folder of the root");
        // Only the rows above are searched, so of two equal rows the second is reported and the
        // first is not.
        if (std::any_of(layers.begin(), row, [&](const Layer& l) { return l.Folder == row->Folder; }))
            problems.push_back(row->Folder + "/ has two rows");
        for (const std::string& name : row->MayInclude) {
            const auto target =
                std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.Folder == name; });
            if (target == layers.end())
                problems.push_back(row->Folder + "/ may include " + name + "/, which has no row");
            else if (target <= row)
                problems.push_back(row->Folder + "/ may include " + name + "/, which is not below it");
        }
    }
    return problems;
}

std::vector<std::string> FindViolations(const fs::path& root, const std::vector<Layer>& layers)
{
    std::vector<std::string> violations;
    for (const Layer& layer : layers) {
        // A row may hold no sources (pictures only), and an empty name would mean the whole root.
        if (layer.Folder.empty() || !fs::is_directory(root / layer.Folder))
            continue;
        for (const fs::path& file : SourceFiles(root / layer.Folder)) {
            // Relative to the root and with forward slashes on every platform, as in
            // "base/host.h".
            const std::string name = file.lexically_relative(root).generic_string();
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                violations.push_back(name + ": cannot read");
                continue;
            }
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string_view target = QuotedInclude(line);
                // The target is empty for lines that are no quoted include; RowOf then gives null
                // and the line is passed over. It is a view into line, so it must be used before
                // the next getline.
                const Layer* targetRow = RowOf(layers, target);
                if (targetRow == nullptr || targetRow == &layer || Contains(layer.MayInclude, targetRow->Folder))
                    continue;
                violations.push_back(name + ":" + std::to_string(number) + " includes " + std::string(target) +
                                     " (layer " + layer.Folder + "/ " + Allowed(layer) + ")");
            }
        }
    }
    return violations;
}

} // namespace moj::test
