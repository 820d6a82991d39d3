#pragma once

// The input and output entries, the two item lists that show them and the name set that
// keeps a path from being listed twice. Qt-free: the window side is reached through
// TFileListWindow, which the main window implements.

#include "vocabulary/mojfile.h"
#include "vocabulary/settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The item list of one list control: text and object per item, in the order added.
class TFileListItems {
public:
    virtual ~TFileListItems() = default;
    virtual int Count() const = 0;
    virtual TMOJFile* Object(int index) const = 0;
    virtual void Add(const std::string& text, TMOJFile* entry) = 0;
    virtual void Clear() = 0;
    virtual int TopIndex() const = 0;
    virtual void SetTopIndex(int index) = 0; // scrolls so that item index is the top item
};

// The commands that need a non-empty input list.
enum class TListCommand { ConvMItem, ClearMItem, ConvButton };

// What the file list needs of whatever holds its entries: the two lists and the modes a change
// of them sets. The rest is a screen's: the commands that need a non-empty list, the focus and
// the status line; a batch without a display shows none of them, so by default they do nothing.
class TFileListWindow {
public:
    virtual ~TFileListWindow() = default;
    virtual TFileListItems& InputItems() = 0;  // ConvListBox
    virtual TFileListItems& OutputItems() = 0; // OutputListBox
    virtual void SetOverwriteMode() = 0; // without a sender
    virtual void SetListCompleted(bool completed) = 0;

    virtual void SetCommandEnabled(TListCommand /*command*/, bool /*enabled*/) {}
    virtual bool ConvButtonFocused() { return false; }
    virtual bool ConvListBoxFocused() { return false; }
    virtual bool ApplicationActive() { return false; }
    virtual void FocusConvListBox() {}
    // Empties the status text as ListBoxExit does when a list loses the focus.
    virtual void ClearStatusText() {}
};

// How a batch of offered names fared.
struct TAddedFiles {
    int Offered = 0;
    int Before = 0; // item count of the input list before the batch: the first new item's index
    int Added = 0;
    int NotAdded() const { return Offered - Added; }
};

class TMOJFileList {
public:
    // The name set starts with NameSetSize buckets and grows with the list, so that a chain
    // stays short however many names come in; beyond MaxNameSetSize the 16-bit hash could
    // not spread them further.
    static constexpr int NameSetSize = 1001;
    static constexpr int MaxNameSetSize = 65537;

    // settings: the record whose output mode and output name the list follows, and into which
    // it writes the output name it sets and a command-line error it finds.
    TMOJFileList(TFileListWindow& window, TConvSettings& settings);
    ~TMOJFileList();
    TMOJFileList(const TMOJFileList&) = delete;
    TMOJFileList& operator=(const TMOJFileList&) = delete;

    // The name set. A key is a full path as FullPath spells it. NameHash is its bucket in a
    // set of NameSetSize buckets; BucketCount the set's size now.
    static int NameHash(std::string_view key);
    int BucketCount() const { return static_cast<int>(buckets_.size()); }
    TMOJFile* FindEntry(std::string_view key) const;
    void InsertEntry(TMOJFile& entry, std::string_view key);
    void ClearNameSet();

    // Appends a new input entry for path unless it is listed already (silently) or is the
    // output file (with a warning). Callers count the added entries by the item count.
    void AddInputFile(const std::string& path);
    // The same for a path that is a key already, such as the names found in a directory that
    // FullPath resolved: the directory is not resolved again for each of them.
    void AddInputKey(const std::string& key);

    // A batch from the file dialog or a drop: AddInputFile for each name in order, then, when
    // something was added, UpdateListCommands (true) and the first new item scrolled to the top.
    // The files listed already are left to the caller to report (ReportNotAdded).
    TAddedFiles AddInputBatch(const std::vector<std::string>& names);
    void ReportNotAdded(int count);

    void UpdateListCommands(bool enabled);
    // Items in the window's input list.
    int InputItemCount() const { return window_.InputItems().Count(); }
    void ClearInputList(); // ClearMItemClick
    // Free the entries; the name set is emptied with the input entries. The caller removes
    // the items of the output list after FreeOutputEntries.
    void FreeInputEntries();
    void FreeOutputEntries();

    // Makes path (already a key, already validated) the output entry, always a new unwritten
    // one, and the record's OutputFileName.
    void ReplaceOutputEntry(std::string path);
    TMOJFile* OutputEntry() const { return output_.empty() ? nullptr : output_.front().get(); }

    // An output target chosen in the dialog: its key, or nothing when it is an input (reported).
    std::optional<std::string> ValidateDialogOutput(const std::string& name);
    // An output target from the command line: its key, or nothing after the failure was
    // reported, CmdLineError set in the record and, in output-to-file mode, the window set back
    // to overwrite.
    std::optional<std::string> ValidateCmdLineOutput(const std::string& name);
    void ReportAlreadyInput(const std::string& path);

private:
    // An input entry of key, or of another name of the same file (a hard or symbolic link).
    TMOJFile* FindInputFile(const std::string& key) const;
    // key names the output file, by its name or as another name of it.
    bool IsOutputFile(const std::string& key) const;

    TFileListWindow& window_;
    TConvSettings& settings_;
    std::vector<std::unique_ptr<TMOJFile>> input_;
    std::vector<std::unique_ptr<TMOJFile>> output_; // at most one
    static uint16_t Hash16(std::string_view key);
    TMOJFile*& Bucket(std::string_view key) { return buckets_[Hash16(key) % buckets_.size()]; }
    void GrowNameSet(); // re-indexes the input entries, in the order they were added
    std::vector<TMOJFile*> buckets_;
};
