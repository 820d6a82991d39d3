#pragma once

// Helpers over Shift-JIS strings and paths. A byte 81 to 9F or E0 to FC begins a double-byte
// character; every routine that walks a string steps over its second byte.

#include "vocabulary/byte_classes.h" // IsLeadByte

#include <string>
#include <string_view>

std::string UpperCaseDBCS(std::string_view text);

// Looks a variable up in the process environment, ignoring the case of its name.
bool GetEnvVar(std::string_view name, std::string& value);

// TEMP, else TMP, else TMPDIR (a variable present but empty counts), else the system's
// temporary root.
std::string DefaultTempDir();

// Trims blanks and makes a non-empty directory end in "/".
std::string NormalizeDir(std::string_view dir);
