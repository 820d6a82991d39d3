/*
 * Keeps an INI file as a list of lines, each with its own line end, and parses a line anew
 * whenever it is looked at, so no parsed copy can drift from the text. Load splits the bytes into
 * lines; reads and writes both go through Find, which walks the list from the top and tells where
 * a key is or where a new one belongs. Changes stay in memory until Save writes the joined lines
 * to a temporary file and renames it over the target.
 */
#include "platform/ini/ini_file.h"

#include "platform/fs/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>

namespace moj::ini {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters only: bytes of multi-byte characters are compared as they are.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind Kind = LineKind::Other;
    std::string_view Name; // section name or key, trimmed
    std::string_view Value;
};

// Returns views into body, so the result is good only while that string lives unchanged. Blanks
// before ";" or "[" do not matter, text after "]" is dropped, and the first "=" splits: " a = b=c
// " gives the name "a" and the value "b=c".
ParsedLine Parse(std::string_view body)
{
    const std::string_view text = Trim(body);
    if (text.empty() || text[0] == ';')
        return {};
    if (text[0] == '[') {
        const size_t close = text.find(']');
        // A header without "]" takes the rest of the line as its name: "[Main" opens the section
        // "Main".
        const std::string_view inside = close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
        return {LineKind::Section, Trim(inside), {}};
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return {};
    return {LineKind::Key, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

int DigitValue(char c, int base)
{
    int digit = -1;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    // Letters were given 10 to 15 whatever the base, so base 10 turns them away here; a character
    // that is no digit is still -1.
    return digit < base ? digit : -1;
}

// Replacing a symbolic link would turn it into a plain file; the file it points to is
// replaced instead.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        // On a path that is no link readlink fails, which ends the walk at the path reached. A
        // result that fills the buffer may be cut short, so it is not followed.
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
            break;
        const std::string link(target, static_cast<size_t>(n));
        // A relative target counts from the directory that holds the link, not from the current
        // one.
        path = link[0] == '/' ? link : std::string(fs::DirectoryOf(path)) + link;
    }
    return path;
}

std::string RandomSuffix()
{
    static std::mt19937 generator{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Both bounds are included: the array has 37 bytes with its closing null, so the last index
    // picked is 35, the "9".
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix.push_back(kChars[pick(generator)]);
    return suffix;
}

// Makes the rename itself survive a crash; a directory that cannot be synced is no failure,
// since the old file or the new one is then still there whole.
void SyncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

// The answer of Find; npos means not found. KeyLine may lie in a later occurrence of the section
// than SectionHeader, and when it is set AfterLastKey is not final, because the search stopped
// there.
struct IniFile::Place {
    size_t KeyLine = std::string::npos;
    size_t SectionHeader = std::string::npos; // of the section's first occurrence
    size_t AfterLastKey = 0;                  // in that occurrence; the header's next line when it has none
};

int IniFile::Load()
{
    lines_.clear();
    // Unlocked: an editor or a `tail -f` may hold the file open, and a save replaces it whole,
    // so a reader sees the old file or the new one, never a half-written one.
    fs::File in;
    if (int e = in.Open(path_.c_str(), fs::OpenMode::ReadShared))
        return e;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        size_t n = 0;
        if (int e = in.Read(buffer, sizeof buffer, n))
            return e;
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    if (int e = in.Close())
        return e;

    // Splitting begins once the whole file is read and closed, so an error above leaves lines_
    // empty rather than partly filled.
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t newline = bytes.find('\n', start);
        if (newline == std::string::npos) {
            // Bytes after the last newline keep an empty End, and a file that ends in a newline
            // gets no extra line, so Text gives back the same bytes.
            lines_.push_back({bytes.substr(start), ""});
            break;
        }
        std::string body = bytes.substr(start, newline - start);
        std::string end = "\n";
        if (!body.empty() && body.back() == '\r') {
            body.pop_back();
            end = "\r\n";
        }
        lines_.push_back({std::move(body), std::move(end)});
        start = newline + 1;
    }
    return 0;
}

std::string IniFile::Text() const
{
    std::string text;
    for (const Line& line : lines_)
        text += line.Body + line.End;
    return text;
}

// For the lines "[A]", "x=1", "; note", "[B]", "[a]", "y=2", a search for "z" in "A" gives header
// 0 and AfterLastKey 2: neither the comment nor the second "[a]" moves the place for a new key.
IniFile::Place IniFile::Find(std::string_view section, std::string_view key) const
{
    Place place;
    bool inSection = false; // any occurrence of the section
    bool inFirst = false;   // its first occurrence
    for (size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine line = Parse(lines_[i].Body);
        if (line.Kind == LineKind::Section) {
            inSection = SameName(line.Name, section);
            // A repeated header turns inSection on again but not inFirst, so its keys are found
            // while the insertion point stays in the first occurrence.
            inFirst = inSection && place.SectionHeader == std::string::npos;
            if (inFirst) {
                place.SectionHeader = i;
                place.AfterLastKey = i + 1;
            }
        } else if (line.Kind == LineKind::Key && inSection) {
            if (SameName(line.Name, key)) {
                place.KeyLine = i;
                return place;
            }
            if (inFirst)
                place.AfterLastKey = i + 1;
        }
    }
    return place;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const Place place = Find(section, key);
    if (place.KeyLine == std::string::npos)
        return std::string(def);
    return std::string(Parse(lines_[place.KeyLine].Body).Value);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    const Place place = Find(section, key);
    if (place.KeyLine == std::string::npos)
        return def;
    return ParseInteger(Parse(lines_[place.KeyLine].Body).Value).value_or(def);
}

// The first line that has an end decides for added lines, so a "\r\n" file stays one; "\n" serves
// an empty file or a single line without an end.
std::string IniFile::NewLineEnd() const
{
    for (const Line& line : lines_)
        if (!line.End.empty())
            return line.End;
    return "\n";
}

void IniFile::InsertLine(size_t at, std::string body)
{
    const std::string end = NewLineEnd();
    // Without this the new line would run on from a last line that has no end.
    if (at > 0 && lines_[at - 1].End.empty())
        lines_[at - 1].End = end;
    lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), Line{std::move(body), end});
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // What is let through here must come back from Parse as the same name; otherwise Find would
    // miss it and the next write would add it again.
    const bool sectionOk = !section.empty() && Trim(section) == section && !HasLineBreak(section) &&
        section.find(']') == std::string_view::npos;
    const bool keyOk = !key.empty() && Trim(key) == key && !HasLineBreak(key) &&
        key.find('=') == std::string_view::npos && key[0] != '[' && key[0] != ';';
    if (!sectionOk || !keyOk || HasLineBreak(value))
        return false;

    const Place place = Find(section, key);
    if (place.KeyLine != std::string::npos) {
        Line& line = lines_[place.KeyLine];
        // The key keeps the spelling it has in the file, but blanks around it and the "=" go: "
        // Name = old" becomes "Name=new". The line's End is untouched.
        line.Body = std::string(Parse(line.Body).Name) + "=" + std::string(value);
        return true;
    }
    const std::string body = std::string(key) + "=" + std::string(value);
    if (place.SectionHeader != std::string::npos) {
        InsertLine(place.AfterLastKey, body);
        return true;
    }
    // A blank line sets the new section apart, unless the file is empty or already ends in one.
    if (!lines_.empty() && !Trim(lines_.back().Body).empty())
        InsertLine(lines_.size(), "");
    InsertLine(lines_.size(), "[" + std::string(section) + "]");
    InsertLine(lines_.size(), body);
    return true;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

int IniFile::Save()
{
    const std::string target = FollowLinks(path_);
    const std::string text = Text();

    // The rename would replace a file this user may not write; refuse as a write would.
    fs::FileInfo info;
    if (fs::Stat(target.c_str(), info) == 0 && !info.Writable)
        return EACCES;

    // The temporary file lies beside the target because a rename cannot cross file systems. A name
    // already taken gets a new suffix, up to 100 times; any other error ends the attempts.
    std::string tempName;
    fs::File temp;
    int e = EEXIST;
    for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
        tempName = target + "." + RandomSuffix() + ".tmp";
        e = temp.Open(tempName.c_str(), fs::OpenMode::CreateNew);
    }
    if (e != 0)
        return e;

    // The old file's attributes, read as the file is read: whoever holds it open, the new one
    // replaces it.
    fs::File old;
    // With no old file to open, e stays 0 and the new file keeps the mode it was created with.
    // Attributes go on before the text is written.
    if (old.Open(target.c_str(), fs::OpenMode::ReadShared) == 0) {
        fs::FileInfo oldInfo;
        const fs::File* refused = nullptr;
        e = old.Info(oldInfo);
        if (e == 0)
            e = fs::CopyFileAttributes(old, oldInfo, temp, refused);
    }
    old = fs::File();
    if (e == 0)
        e = temp.Write(text.data(), text.size());
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (e == 0)
        e = temp.Sync();
    if (e == 0)
        e = temp.Close();
    if (e != 0) {
        temp = fs::File();
        (void)fs::Delete(tempName.c_str()); // the write's error is the one to report
        return e;
    }
    if (int renamed = fs::Rename(tempName.c_str(), target.c_str())) {
        (void)fs::Delete(tempName.c_str()); // the rename's error is the one to report
        return renamed;
    }
    // The new file is in place by now, so nothing from here on is reported as an error.
    SyncDirectory(std::string(fs::DirectoryOf(target)));
    return 0;
}

std::optional<int> ParseInteger(std::string_view text)
{
    text = Trim(text);
    int base = 10;
    bool negative = false;
    // A sign is taken only without a hexadecimal prefix: "-0x10" is read in base 10 and fails at
    // the "x".
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // The negative side reaches one further: "-2147483648" fits, "2147483648" does not. Checking
    // after each digit also keeps the 64-bit value from overflowing.
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    int64_t value = 0;
    for (const char c : text) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

int MakeDirectories(const std::string& dir)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Starting at 1 skips the root slash: "/a/b/" tries "/a", then "/a/b", and stops at the
    // closing slash.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string prefix = dir.substr(0, slash);
        if (!prefix.empty() && ::stat(prefix.c_str(), &st) != 0) {
            // EEXIST means that someone else made the entry since the stat, which serves as well.
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
                return errno;
        } else if (!prefix.empty() && !S_ISDIR(st.st_mode)) {
            return ENOTDIR;
        }
        if (slash == std::string::npos || slash + 1 >= dir.size())
            break;
    }
    return 0;
}

} // namespace moj::ini
