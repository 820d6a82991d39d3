#pragma once

// The layer table of the README, and a check of the sources' includes against it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace moj::test {

struct Layer {
    std::string Folder;                  // "engine", without the slash
    std::vector<std::string> MayInclude; // as written in the row, each without the slash
};

// The rows of the table headed "| folder | what | may include |", highest first; empty when
// there is no such table.
std::vector<Layer> ParseLayerTable(std::string_view readme);

// Why the table is not an order from highest to lowest: a folder listed twice, or a may-include
// folder that has no row or whose row is not below. Empty when it is one.
std::vector<std::string> CheckLayerTable(const std::vector<Layer>& layers);

// One "file:line includes X/... (layer F ...)" for each quoted include, in a .h or .cpp file
// under a row's folder below root, of another row's folder that the file's row does not list.
std::vector<std::string> FindViolations(const std::filesystem::path& root, const std::vector<Layer>& layers);

} // namespace moj::test
