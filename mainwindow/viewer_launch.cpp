// Opening an entry in the user's viewer: the file itself, or a copy converted with the current
// output settings, kept until the program ends.

#include "mainwindow/main_window.h"

#include "config/settings.h"
#include "controls/mojlistbox.h"
#include "platform/fs/file_system.h"
#include "platform/sys/spawn.h"
#include "platform/ui/message_box.h"

#include <QAction>

#include <cstring>
#include <string>
#include <vector>

using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

constexpr const char* kNoViewer = "ビューアが指定されていません。";
constexpr const char* kNotConverted = " は、変換されませんでした。";
constexpr const char* kViewerFailed = "ビューアの起動に失敗しました。";
constexpr const char* kCopiesLeftSuffix
    = " 個のテンポラリファイルが、すでに存在しないか現在使用中などの理由により、削除できませんでした。";

// The options as words, the way the help document describes them: blanks separate words,
// "..." groups blanks into one word, and three quotes in a row inside quotes stand for one.
// Bytes, not text: an option may hold a name in any code, and no lead or trail byte of a
// double-byte character is a blank or a quote.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inQuote = false;
    int quotes = 0;
    for (const char c : text) {
        if (c == '"') {
            if (++quotes == 3) {
                quotes = 0;
                word += c;
            }
            continue;
        }
        if (quotes == 1)
            inQuote = !inQuote;
        quotes = 0;
        if (!inQuote && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// 0, or the errno of the failed start. No shell: the file is one argument whatever its name
// holds, and every name goes to the viewer in its own bytes.
int StartViewer(const std::string& viewer, const std::string& options, const std::string& file)
{
    std::vector<std::string> arguments = SplitWords(options);
    arguments.push_back(file);
    return moj::sys::SpawnDetached(viewer, arguments);
}

} // namespace

void TMOJWClass::ListBoxOpen(TMOJListBox* sender, int index, bool conv)
{
    if (run_.Converting)
        return;
    if (conv && sender->Tag() == 1)
        return; // the output file has no converted view
    if (Settings.ViewerPath.empty()) {
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, kNoViewer);
        return;
    }
    const TMOJFile* entry = sender->Items().Object(index);
    if (entry == nullptr)
        return;

    std::string file;
    if (conv) {
        file = run_.ConvertForViewer(index);
        if (file.empty()) {
            ShowMessage(MsgKind::Information, MsgButtons::Ok, entry->Path + kNotConverted);
            return;
        }
        TempFiles.push_back(file);
    } else {
        file = entry->Path;
    }
    if (const int error = StartViewer(Settings.ViewerPath, Settings.ViewerCmdLineOption, file); error != 0)
        ShowMessage(MsgKind::Error, MsgButtons::Ok, std::string(kViewerFailed) + "\r" + std::strerror(error));
}

void TMOJWClass::ViewMItemClick()
{
    if (ListFocused(ConvListBox))
        ListBoxOpen(ConvListBox, ConvListBox->ItemIndex(), false);
    else if (ListFocused(OutputListBox))
        ListBoxOpen(OutputListBox, OutputListBox->ItemIndex(), false);
}

void TMOJWClass::ConvViewMItemClick()
{
    if (ListFocused(ConvListBox))
        ListBoxOpen(ConvListBox, ConvListBox->ItemIndex(), true);
}

void TMOJWClass::DeleteTempCopies()
{
    int failed = 0;
    for (const std::string& copy : TempFiles)
        if (moj::fs::Delete(copy.c_str()) != 0)
            ++failed;
    TempFiles.clear();
    if (failed > 0)
        ShowMessage(MsgKind::Information, MsgButtons::Ok, std::to_string(failed) + kCopiesLeftSuffix, "MOJ");
}
