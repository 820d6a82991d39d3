/*
 * Turns the program's arguments into changes to the global Settings and later into calls that add
 * input files. ParseCommandLine stores the words in g_arguments, classifies them and runs the
 * table entry of each known option in order; AddCommandLineFiles reads the stored words back, so
 * it has to run afterwards. Both rely on ClassifyArguments and both track the name that follows an
 * output option, so they agree on which names are inputs. Unknown options and a missing output
 * name set CmdLineError and raise an error box.
 */
#include "config/command_line.h"

#include "config/settings.h"
#include "engine/text_helpers.h"
#include "platform/fs/file_system.h"
#include "platform/fs/wildcard.h"
#include "platform/ui/message_box.h"

#include <array>
#include <utility>

namespace {

// Replaced whole by each ParseCommandLine call; empty until the first, in which case
// AddCommandLineFiles adds nothing.
std::vector<std::string> g_arguments;

constexpr const char* kWrongOption = "コマンドラインオプションに誤りがあります。";
constexpr const char* kMissingParameter = "コマンドラインオプションにパラメータが不足しています。";

// An option as the tables know it: the characters after the switch, upper case, and what it
// does. A null effect is an option that is accepted and does nothing.
struct TOptionEntry {
    std::string_view Name;
    void (*Apply)();
};

void SetOutputCode(uint8_t code) { Settings.OutputKanjiCode = code; }
void SetJIS(uint8_t escapes)
{
    Settings.OutputKanjiCode = ocJIS;
    Settings.EscapeSequence = escapes;
}

// FindOption picks a table by the length of the name, so an entry placed in a table of another
// length would never be found. Effects run as the words are met: "-S -E" ends with ocEUC, and
// options after B act on top of what ResetForBatch left.
constexpr std::array kOneCharOptions = {
    TOptionEntry{"S", [] { SetOutputCode(ocShiftJIS); }},
    TOptionEntry{"E", [] { SetOutputCode(ocEUC); }},
    TOptionEntry{"J", [] { SetJIS(esBJ); }},
    TOptionEntry{"W", [] { SetOutputCode(ocUTF8); }},
    TOptionEntry{"N", [] { Settings.OutputNewlineCode = nlNone; }},
    TOptionEntry{"M", [] { Settings.OutputNewlineCode = nlCRLF; }},
    TOptionEntry{"U", [] { Settings.OutputNewlineCode = nlLF; }},
    TOptionEntry{"7", [] { Settings.SevenBitMode = true; }},
    TOptionEntry{"8", [] { Settings.SevenBitMode = false; }},
    TOptionEntry{"Z", [] { Settings.RemoveCtrlZ = true; }},
    TOptionEntry{"P", [] { Settings.PreserveTimestamp = true; }},
    TOptionEntry{"L", [] { Settings.ForceNewlineConv = true; }},
    TOptionEntry{"O", [] { Settings.OutputToFile = true; }},
    TOptionEntry{"V", [] { Settings.OutputToFile = false; }},
    TOptionEntry{"B", [] { ResetForBatch(Settings); }},
    TOptionEntry{"?", nullptr},
    TOptionEntry{"C", nullptr},
    TOptionEntry{"H", nullptr},
    TOptionEntry{"I", nullptr},
    TOptionEntry{"Q", nullptr},
    TOptionEntry{"T", nullptr},
};

// A trailing "-" turns a switch off, as in Z- against Z, but O-, I-, T- and Q- are only accepted;
// V is what clears OutputToFile.
constexpr std::array kTwoCharOptions = {
    TOptionEntry{"IA", [] { Settings.InputKanjiCode = 0; }},
    TOptionEntry{"IS", [] { Settings.InputKanjiCode = kcShiftJIS; }},
    TOptionEntry{"IE", [] { Settings.InputKanjiCode = kcEUC; }},
    TOptionEntry{"IJ", [] { Settings.InputKanjiCode = kcJIS; }},
    TOptionEntry{"IW", [] { Settings.InputKanjiCode = kInputUTF8; }},
    TOptionEntry{"BJ", [] { SetJIS(esBB); }},
    TOptionEntry{"OJ", [] { SetJIS(esAtJ); }},
    TOptionEntry{"NJ", [] { SetJIS(esKH); }},
    TOptionEntry{"MA", [] { Settings.OutputNewlineCode = nlCR; }},
    TOptionEntry{"TR", [] { Settings.WayToOverwrite = 0; }},
    TOptionEntry{"TC", [] { Settings.WayToOverwrite = 1; }},
    TOptionEntry{"UE", [] { Settings.ConvWhenExecuted = true; }},
    TOptionEntry{"US", [] { Settings.ConvWhenSelected = true; }},
    TOptionEntry{"UD", [] { Settings.ConvWhenDropped = true; }},
    TOptionEntry{"UQ", [] { Settings.QuitWhenConverted = true; }},
    TOptionEntry{"Z-", [] { Settings.RemoveCtrlZ = false; }},
    TOptionEntry{"P-", [] { Settings.PreserveTimestamp = false; }},
    TOptionEntry{"L-", [] { Settings.ForceNewlineConv = false; }},
    TOptionEntry{"QQ", nullptr},
    TOptionEntry{"O-", nullptr},
    TOptionEntry{"I-", nullptr},
    TOptionEntry{"T-", nullptr},
    TOptionEntry{"Q-", nullptr},
};

constexpr std::array kThreeCharOptions = {
    TOptionEntry{"UE-", [] { Settings.ConvWhenExecuted = false; }},
    TOptionEntry{"US-", [] { Settings.ConvWhenSelected = false; }},
    TOptionEntry{"UD-", [] { Settings.ConvWhenDropped = false; }},
    TOptionEntry{"UQ-", [] { Settings.QuitWhenConverted = false; }},
};

// No character, or four and more: only HELP is known, and it does nothing.
constexpr std::array kLongOptions = {
    TOptionEntry{"HELP", nullptr},
};

template <size_t N>
const TOptionEntry* Find(const std::array<TOptionEntry, N>& table, std::string_view name)
{
    for (const TOptionEntry& entry : table)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

const TOptionEntry* FindOption(std::string_view name)
{
    switch (name.size()) {
    case 1: return Find(kOneCharOptions, name);
    case 2: return Find(kTwoCharOptions, name);
    case 3: return Find(kThreeCharOptions, name);
    // Length 0 also comes here, so a bare "/" or "-" finds nothing and is reported as a wrong
    // option.
    default: return Find(kLongOptions, name);
    }
}

void ShowCmdLineError(const char* what, const std::string& argument, TCmdLineWindow* window)
{
    if (window != nullptr)
        window->DisableWindow();
    moj::ui::ShowMessage(moj::ui::MsgKind::Error, moj::ui::MsgButtons::Ok,
        std::string(what) + "\rオプション: '" + argument + "'");
    if (window != nullptr)
        window->EnableWindow();
}

} // namespace

TArgumentKind ClassifyArgument(std::string_view argument)
{
    if (argument.empty() || (argument[0] != '/' && argument[0] != '-'))
        return akFileName;
    // "/home/a.txt" is a file name because of its second "/", while "/tmp" has none and counts as
    // an option unless it comes after "--".
    if (argument.find('/', 1) != std::string_view::npos)
        return akFileName;
    // Exactly two characters: "-OJ" and "-O-" are plain options and claim no file name after them.
    if (argument.size() == 2 && (argument[1] == 'O' || argument[1] == 'o'))
        return akOutputOption;
    return akOption;
}

bool ParseOption(const std::string& argument, TCmdLineWindow* window)
{
    // The switch character itself is never compared: "/" and "-" are the same.
    const std::string upper = UpperCaseDBCS(argument);
    // substr(1) on an empty string would throw, hence the test. name points into upper, which must
    // live until the lookup is done.
    const std::string_view name = upper.empty() ? std::string_view() : std::string_view(upper).substr(1);
    if (const TOptionEntry* option = FindOption(name)) {
        if (option->Apply != nullptr)
            option->Apply();
        return true;
    }
    Settings.CmdLineError = true;
    ShowCmdLineError(kWrongOption, argument, window);
    return false;
}

std::vector<TArgumentKind> ClassifyArguments(const std::vector<std::string>& arguments)
{
    std::vector<TArgumentKind> kinds;
    kinds.reserve(arguments.size());
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded) {
            kinds.push_back(akFileName);
        } else if (argument == "--") {
            kinds.push_back(akEndOfOptions);
            optionsEnded = true;
        } else {
            kinds.push_back(ClassifyArgument(argument));
        }
    }
    return kinds;
}

std::vector<std::string> FileArguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> files;
    const std::vector<TArgumentKind> kinds = ClassifyArguments(arguments);
    // "--" between an output option and its name leaves the name the output's.
    bool expectingOutputName = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (kinds[i] == akEndOfOptions)
            continue;
        if (kinds[i] == akFileName && !expectingOutputName)
            files.push_back(arguments[i]);
        // The flag lasts for one argument: in "-O out a" only a is an input, but in "-O -S out"
        // the option -S clears the flag and out becomes an input.
        expectingOutputName = kinds[i] == akOutputOption;
    }
    return files;
}

void ParseCommandLine(std::vector<std::string> arguments, TCmdLineWindow* window)
{
    g_arguments = std::move(arguments);
    Settings.FileArgCount = 0;
    Settings.CmdLineOutputName.clear();
    Settings.CmdLineError = false;
    bool expectingOutputName = false;
    std::string lastOutputOption;
    const std::vector<TArgumentKind> kinds = ClassifyArguments(g_arguments);
    for (size_t i = 0; i < g_arguments.size(); ++i) {
        const std::string& argument = g_arguments[i];
        const TArgumentKind kind = kinds[i];
        // Skipped before the flag is recomputed below, so "-O -- out" still makes out the output
        // name.
        if (kind == akEndOfOptions)
            continue;
        if (kind != akFileName)
            ParseOption(argument, window);
        else if (expectingOutputName)
            Settings.CmdLineOutputName = argument;
        else
            ++Settings.FileArgCount;
        // Same rule as in FileArguments; the two must change together, or FileArgCount would
        // differ from the number of names FileArguments returns.
        expectingOutputName = kind == akOutputOption;
        if (expectingOutputName)
            lastOutputOption = argument;
    }
    // Tested after the loop because only the final state counts: "-O -V" ends with OutputToFile
    // false and is no error, while "-V -O" has no name for its output. Output to a file is then
    // switched off.
    if (Settings.OutputToFile && Settings.CmdLineOutputName.empty()) {
        Settings.OutputToFile = false;
        Settings.CmdLineError = true;
        ShowCmdLineError(kMissingParameter, lastOutputOption, window);
    }
}

std::vector<std::string> AddCommandLineFiles(const TAddInputFile& addInputFile)
{
    std::vector<std::string> unmatched;
    // A shell expands a pattern into many names in one directory: that directory is resolved
    // once for the whole run of them, not once a name.
    std::string spelledDir = "\n"; // no argument's directory part
    std::string resolvedDir;
    for (const std::string& argument : FileArguments(g_arguments)) {
        const std::string name = moj::fs::LastComponent(argument);
        std::string path;
        // These have no real last name to put after a resolved directory, so the whole argument is
        // resolved instead.
        if (name.empty() || name == "." || name == "..") {
            path = moj::fs::FullPath(argument);
        } else {
            const std::string_view dir = moj::fs::DirectoryOf(argument);
            // For a/1.txt a/2.txt b/3.txt FullPath runs twice, not three times. The starting value
            // "\n" differs from an empty directory part, so a first argument such as 1.txt still
            // gets "./" resolved.
            if (dir != spelledDir) {
                spelledDir = dir;
                resolvedDir = moj::fs::FullPath(dir.empty() ? std::string("./") : spelledDir);
            }
            // Joined without a separator, so resolvedDir has to end with one.
            path = resolvedDir + name;
        }
        FixDriveUncPath(path);
        if (AddMatchingFiles(path, addInputFile) == 0)
            unmatched.push_back(argument);
    }
    return unmatched;
}

void FixDriveUncPath(std::string& path)
{
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The length test comes first, so the indexing stays in range. C:\\srv\x becomes \\srv\x;
    // C:\srv has only one backslash and is left alone.
    if (path.size() >= 5 && isLetter(path[0]) && path[1] == ':' && path[2] == '\\' && path[3] == '\\')
        path.erase(0, 2);
}

int AddMatchingFiles(const std::string& path, const TAddInputFile& addInputFile)
{
    constexpr uint8_t kMask = moj::fs::faReadOnly | moj::fs::faArchive;
    const std::string dir(moj::fs::DirectoryOf(path));
    const std::string name = moj::fs::LastComponent(path);
    if (!moj::fs::HasWildcards(name)) {
        // One name needs no look at the rest of its directory; it passes the find's own tests.
        moj::fs::FileInfo info;
        if (name.empty() || name == "." || name == ".." || moj::fs::Stat(path.c_str(), info) != 0)
            return 0;
        constexpr uint8_t kExcluding = moj::fs::faHidden | moj::fs::faSysFile | moj::fs::faDirectory | moj::fs::faVolumeID;
        // Read-only and archive files pass. Because kMask's bits are taken out of kExcluding, an
        // attribute added to kMask would be let through for a single name too.
        if ((moj::fs::AttributesOf(name, info) & kExcluding & ~kMask) != 0)
            return 0;
        addInputFile(path);
        return 1;
    }
    const std::vector<moj::fs::FoundFile> found = moj::fs::FindFiles(path, kMask);
    for (const moj::fs::FoundFile& file : found)
        addInputFile(dir + file.Name);
    return static_cast<int>(found.size());
}
