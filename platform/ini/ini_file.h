#pragma once

// An INI file in the manner of the private-profile functions: "[Section]" lines and
// "Key=Value" lines, section and key names compared without regard to ASCII case, values
// trimmed of blanks. The file is held as its own lines in its own bytes; a write changes or
// adds one line and leaves every other line as it was, so comments, unknown keys and unknown
// sections survive. Save replaces the whole file with one rename.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moj::ini {

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // Reads the file, without a lock: others may hold it open. Returns 0, or errno with the
    // contents left empty (ENOENT: no file yet).
    [[nodiscard]] int Load();

    const std::string& Path() const { return path_; }
    // The file's bytes as Save would write them.
    std::string Text() const;

    // The value of the key in the section, trimmed and whole; def when there is no such key.
    // A key present with an empty value gives "". Of several equal keys the first in the file
    // counts, also across repeated sections of the same name. Lines before the first section
    // belong to none.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value as ParseInteger reads it; def for a missing key, an empty value, or text that
    // is not a number.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;

    // Sets the first such key in place, or adds it after the last key of the section's first
    // occurrence, or adds the section at the end of the file. Returns false and changes
    // nothing for what one line cannot hold: a value with a line break, a key that is empty,
    // has blanks at its ends, holds "=" or a line break or begins with "[" or ";", a section
    // name that is empty, has blanks at its ends or holds "]" or a line break.
    [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    [[nodiscard]] bool WriteInteger(std::string_view section, std::string_view key, int value);

    // Writes Text() to a new file beside the old one (created exclusively, synced, with the
    // old file's owner, permissions and extended attributes where allowed, else mode 0600)
    // and renames it over the old one; a symbolic link is followed and stays a link. An old
    // file this user may not write is refused with EACCES, as a write to it would be.
    // Returns 0, or errno, and then the old file is exactly as it was and no new file is left
    // behind.
    [[nodiscard]] int Save();

private:
    struct Line {
        std::string Body; // without its line end
        std::string End;  // "\r\n", "\n", or "" for a last line without one
    };
    struct Place;
    Place Find(std::string_view section, std::string_view key) const;
    std::string NewLineEnd() const;
    void InsertLine(size_t at, std::string body);

    std::string path_;
    std::vector<Line> lines_;
};

// A decimal number with an optional sign, or a hexadecimal one after "0x" (any case) or "$",
// blanks around it ignored. Nothing when the text is empty, holds anything else, or the
// number does not fit in an int.
std::optional<int> ParseInteger(std::string_view text);

// Creates the directory and its missing parents, each with mode 0700. Returns 0 (also when
// it exists already), or errno.
[[nodiscard]] int MakeDirectories(const std::string& dir);

} // namespace moj::ini
