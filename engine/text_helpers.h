#pragma once

// Helpers over Shift-JIS strings and paths. A byte 81 to 9F or E0 to FC begins a double-byte
// character; every routine that walks a string steps over its second byte.

#include "vocabulary/byte_classes.h" // IsLeadByte

#include <cstdint>
#include <string>
#include <string_view>

std::string Spaces(int count); // 0 to 255
std::string LowerCaseDBCS(std::string_view text);
std::string UpperCaseDBCS(std::string_view text);

// V outside Lo..Hi becomes 0, not the nearer bound.
void ClampOrZero(int16_t& value, int16_t lo, int16_t hi);

// Removes one trailing "." and lower-cases the rest.
void NormalizeFileName(std::string& name);

// Looks a variable up in the process environment, ignoring the case of its name.
bool GetEnvVar(std::string_view name, std::string& value);

// TEMP, else TMP, else TMPDIR (a variable present but empty counts), else the system's
// temporary root.
std::string DefaultTempDir();

// Trims blanks and makes a non-empty directory end in "/".
std::string NormalizeDir(std::string_view dir);

// Fills name with dir + "~" + the first two bytes of prefix + five random digits + ".TMP",
// a name that does not exist yet. Raises EMOJError after 16 taken names (name is then empty).
void MakeTempName(std::string_view prefix, std::string_view dir, std::string& name);
// The name for one number, 0 to 99999.
void FormatTempName(std::string_view prefix, std::string_view dir, int number, std::string& name);

// The numbers MakeTempName draws. Seeded from the time of day at program start;
// SeedTempNames starts a repeatable sequence.
void SeedTempNames(uint32_t seed);
int NextTempNumber();
