// Opening an entry in the user's viewer: the file itself, or a copy converted with the current
// output settings, kept until the program ends.

#include "mainwindow/main_window.h"

#include "app/settings.h"
#include "controls/mojlistbox.h"
#include "platform/fs/file_system.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QProcess>
#include <QStringList>

using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

constexpr const char* kNoViewer = "ビューアが指定されていません。";
constexpr const char* kNotConverted = " は、変換されませんでした。";
constexpr const char* kViewerFailed = "ビューアの起動に失敗しました。";
constexpr const char* kCopiesLeftSuffix
    = " 個のテンポラリファイルが、すでに存在しないか現在使用中などの理由により、削除できませんでした。";

QString FromBytes(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

bool StartViewer(const std::string& viewer, const std::string& options, const std::string& file)
{
    // No shell: the file is one argument whatever its name holds, and the options are the
    // words the user typed, quotes kept together.
    QStringList arguments = QProcess::splitCommand(FromBytes(options));
    arguments << QString::fromLocal8Bit(file.data(), static_cast<qsizetype>(file.size()));
    return QProcess::startDetached(FromBytes(viewer), arguments);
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
        engine_.TempFileName.clear();
        run_.ConvertForViewer(index);
        if (engine_.TempFileName.empty()) {
            ShowMessage(MsgKind::Information, MsgButtons::Ok, entry->Path + kNotConverted);
            return;
        }
        TempFiles.push_back(engine_.TempFileName);
        file = engine_.TempFileName;
    } else {
        file = entry->Path;
    }
    if (!StartViewer(Settings.ViewerPath, Settings.ViewerCmdLineOption, file))
        ShowMessage(MsgKind::Error, MsgButtons::Ok, kViewerFailed);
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
