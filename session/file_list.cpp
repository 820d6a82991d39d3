/*
 * Keeps the input and output entries: a path to add is made full, looked up by name in a hash
 * table chained through the entries, checked against the output file, and then owned by input_ and
 * shown as a row. Rows and chains hold plain pointers, so ClearInputList and ReplaceOutputEntry
 * empty the rows before the entries are freed. The checks of an output name make the same
 * comparison the other way round and only return the full path; ReplaceOutputEntry stores it.
 */
#include "session/file_list.h"

#include "platform/fs/file_system.h"
#include "platform/ui/message_box.h"

#include <algorithm>
#include <cstdint>
#include <utility>

using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

constexpr const char* kOutputNotInput = "このファイルは、すでに出力先として指定されているため、入力元には指定できません。";
constexpr const char* kInputNotOutput = "このファイルは、すでに入力元として指定されているため、出力先には指定できません。";
constexpr const char* kNotAddedSuffix = " 個のファイルは、すでに選択されていたため追加されませんでした。";
constexpr const char* kOutputWildcard = "出力先の指定にワイルドカードを含めることはできません。";
constexpr const char* kOutputNoFileName = "出力先の指定にファイル名が含まれていません。";

// A message about a file: the path, a carriage return, the text.
std::string AboutFile(const std::string& path, const char* text)
{
    return path + '\r' + text;
}

std::unique_ptr<TMOJFile> NewEntry(const std::string& path)
{
    auto entry = std::make_unique<TMOJFile>();
    entry->Path = path;
    entry->FileName = moj::fs::LastComponent(path);
    entry->Icon = UnknownFileImage;
    return entry;
}

} // namespace

TMOJFileList::TMOJFileList(TFileListWindow& window, TConvSettings& settings)
    : window_(window), settings_(settings), buckets_(NameSetSize, nullptr)
{
}

TMOJFileList::~TMOJFileList() = default;

// Each step multiplies by 31, adds the byte and keeps the low 16 bits: "/a" gives 47, then 47 * 31
// + 97 = 1554. Through uint8_t, bytes above 127 count the same whether char is signed or not.
uint16_t TMOJFileList::Hash16(std::string_view key)
{
    uint16_t h = 0;
    for (const char c : key)
        h = static_cast<uint16_t>(h * 31u + static_cast<uint8_t>(c));
    return h;
}

int TMOJFileList::NameHash(std::string_view key)
{
    return Hash16(key) % NameSetSize;
}

// The bucket comes from the table's present size, not from NameSetSize, since GrowNameSet may have
// enlarged it. Paths are compared byte for byte, so case matters.
TMOJFile* TMOJFileList::FindEntry(std::string_view key) const
{
    for (TMOJFile* entry = buckets_[Hash16(key) % buckets_.size()]; entry; entry = entry->NextInBucket)
        if (entry->Path == key)
            return entry;
    return nullptr;
}

void TMOJFileList::InsertEntry(TMOJFile& entry, std::string_view key)
{
    TMOJFile*& head = Bucket(key);
    entry.NextInBucket = head;
    head = &entry;
}

void TMOJFileList::ClearNameSet()
{
    buckets_.assign(NameSetSize, nullptr);
}

// An entry's bucket depends on the table size, so the chains are rebuilt from input_, and
// InsertEntry overwrites each old NextInBucket. A table of 100 would go to 201, unless
// MaxNameSetSize is lower.
void TMOJFileList::GrowNameSet()
{
    const size_t size = std::min<size_t>(buckets_.size() * 2 + 1, MaxNameSetSize);
    buckets_.assign(size, nullptr);
    for (const std::unique_ptr<TMOJFile>& entry : input_)
        InsertEntry(*entry, entry->Path);
}

void TMOJFileList::AddInputFile(const std::string& path)
{
    AddInputKey(moj::fs::FullPath(path));
}

void TMOJFileList::AddInputKey(const std::string& key)
{
    // A duplicate is dropped without a message; in a batch it shows as Added falling short of
    // Offered.
    if (FindEntry(key))
        return;
    if (settings_.OutputToFile && IsOutputFile(key)) {
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, AboutFile(key, kOutputNotInput));
        return;
    }
    // Two entries a bucket on average at most, so adding stays linear in the list's length.
    if (input_.size() >= 2 * buckets_.size() && buckets_.size() < MaxNameSetSize)
        GrowNameSet();
    // The table grows before this line: GrowNameSet links everything in input_, and linking the
    // new entry a second time would make it its own successor, so that FindEntry could loop
    // forever.
    input_.push_back(NewEntry(key));
    TMOJFile& entry = *input_.back();
    InsertEntry(entry, key);
    window_.InputItems().Add(entry.FileName, &entry);
}

TAddedFiles TMOJFileList::AddInputBatch(const std::vector<std::string>& names)
{
    TFileListItems& items = window_.InputItems();
    TAddedFiles result;
    result.Offered = static_cast<int>(names.size());
    result.Before = items.Count();
    for (const std::string& name : names)
        AddInputFile(name);
    // With 3 rows before and 5 names, 2 of them duplicates, Added is 3 and the first new row has
    // index 3, which is Before; the list scrolls there.
    result.Added = items.Count() - result.Before;
    if (result.Added > 0) {
        UpdateListCommands(true);
        if (items.TopIndex() != result.Before)
            items.SetTopIndex(result.Before);
    }
    return result;
}

void TMOJFileList::ReportNotAdded(int count)
{
    ShowMessage(MsgKind::Information, MsgButtons::Ok, std::to_string(count) + kNotAddedSuffix);
}

void TMOJFileList::UpdateListCommands(bool enabled)
{
    window_.SetListCompleted(false);
    window_.SetCommandEnabled(TListCommand::ConvMItem, enabled);
    window_.SetCommandEnabled(TListCommand::ClearMItem, enabled);
    // A disabled button cannot keep the focus.
    if (!enabled && window_.ConvButtonFocused() && window_.ApplicationActive())
        window_.FocusConvListBox();
    window_.SetCommandEnabled(TListCommand::ConvButton, enabled);
}

void TMOJFileList::ClearInputList()
{
    UpdateListCommands(false);
    if (window_.ConvListBoxFocused())
        window_.ClearStatusText();
    // The items go first, so the list never holds a freed entry.
    window_.InputItems().Clear();
    FreeInputEntries();
}

void TMOJFileList::FreeInputEntries()
{
    // The buckets point at freed entries until ClearNameSet, which also brings a grown table back
    // to NameSetSize.
    input_.clear();
    ClearNameSet();
}

void TMOJFileList::FreeOutputEntries()
{
    output_.clear();
}

void TMOJFileList::ReplaceOutputEntry(std::string path)
{
    // path is taken by value: a caller may pass the Path of the entry freed below.
    settings_.OutputFileName = path;
    std::unique_ptr<TMOJFile> entry = NewEntry(path);
    // While the output entry carries this value, CheckOutputCode lets a run write any kanji code.
    entry->Conversion = kNoOutputCode;
    TFileListItems& items = window_.OutputItems();
    items.Clear();
    FreeOutputEntries();
    output_.push_back(std::move(entry));
    items.Add(output_.front()->FileName, output_.front().get());
}

// Writing into an input under another name would read and write one file at once; names
// alone cannot tell.
TMOJFile* TMOJFileList::FindInputFile(const std::string& key) const
{
    if (TMOJFile* entry = FindEntry(key))
        return entry;
    const std::optional<moj::fs::FileIdentity> file = moj::fs::IdentityOf(key.c_str());
    if (!file)
        return nullptr;
    // Reached only when no name matches, as it asks the file system about one entry after another.
    for (const std::unique_ptr<TMOJFile>& entry : input_)
        if (moj::fs::IdentityOf(entry->Path.c_str()) == file)
            return entry.get();
    return nullptr;
}

bool TMOJFileList::IsOutputFile(const std::string& key) const
{
    if (key == settings_.OutputFileName)
        return true;
    const std::optional<moj::fs::FileIdentity> output = moj::fs::IdentityOf(settings_.OutputFileName.c_str());
    // Two empty optionals compare equal, so without the first test two files that cannot be
    // identified would count as the same one.
    return output && moj::fs::IdentityOf(key.c_str()) == output;
}

std::optional<std::string> TMOJFileList::ValidateDialogOutput(const std::string& name)
{
    std::string key = moj::fs::FullPath(name);
    if (FindInputFile(key)) {
        ReportAlreadyInput(key);
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> TMOJFileList::ValidateCmdLineOutput(const std::string& name)
{
    std::optional<std::string> key;
    if (name.find_first_of("*?") != std::string::npos) {
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, AboutFile(name, kOutputWildcard));
    } else if (std::string full = moj::fs::FullPath(name); moj::fs::LastComponent(full).empty()) {
        ShowMessage(MsgKind::Error, MsgButtons::Ok, AboutFile(name, kOutputNoFileName));
    } else if (FindInputFile(full)) {
        ReportAlreadyInput(full);
    } else {
        key = std::move(full);
    }
    // Each refusal above leaves key empty and ends here: the error is noted in the settings, and
    // output to one file, if it was on, gives way to overwriting.
    if (!key) {
        settings_.CmdLineError = true;
        if (settings_.OutputToFile)
            window_.SetOverwriteMode();
    }
    return key;
}

void TMOJFileList::ReportAlreadyInput(const std::string& path)
{
    ShowMessage(MsgKind::Warning, MsgButtons::Ok, AboutFile(path, kInputNotOutput));
}
