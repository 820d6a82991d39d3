#include "platform/ui/qt_file_dialog.h"

#include "platform/fs/file_system.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace moj::ui {

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Refuses a save target in a directory that does not exist, or a file that is read-only as the
// conversion sees it, before the dialog's own question about overwriting.
class SaveFileDialog : public QFileDialog {
public:
    SaveFileDialog(QWidget* parent, const QString& title, bool noReadOnlyReturn)
        : QFileDialog(parent, title), noReadOnlyReturn_(noReadOnlyReturn)
    {
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo target(files.front());
            const std::string path = target.absoluteFilePath().toStdString();
            if (!target.absoluteDir().exists()) {
                ShowMessage(MsgKind::Warning, MsgButtons::Ok, path + "\rこのフォルダは存在しません。");
                return;
            }
            moj::fs::FileInfo info;
            if (noReadOnlyReturn_ && moj::fs::Stat(QFile::encodeName(target.absoluteFilePath()).constData(), info) == 0
                && !info.Writable) {
                ShowMessage(MsgKind::Warning, MsgButtons::Ok,
                            path + "\rこのファイルは読み取り専用です。別のファイル名を指定してください。");
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool noReadOnlyReturn_;
};

} // namespace

QStringList QtNameFilters(const std::string& filter)
{
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // Qt reads the patterns from the last parentheses: the description's own come off.
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            if (open >= 0)
                description = description.left(open).trimmed();
        }
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            if (pattern.trimmed() == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

FileDialogResult ShowQtFileDialog(const FileDialogRequest& request)
{
    const bool save = request.Kind == FileDialogKind::Save;
    SaveFileDialog dialog(QApplication::activeWindow(), FromUtf8(request.Title), save && request.NoReadOnlyReturn);
    // Qt's own dialog everywhere, so that the checks above always apply.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(QDir::currentPath());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save                  ? QFileDialog::AnyFile
                       : request.MultiSelect ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
    const QStringList filters = QtNameFilters(request.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(FromUtf8(request.DefaultExt));
    // Wide enough for the size, type and date columns beside Japanese names.
    dialog.resize(std::max(dialog.sizeHint().width(), 760), std::max(dialog.sizeHint().height(), 440));
    if (!request.FileName.empty())
        dialog.selectFile(FromUtf8(request.FileName));

    if (request.OnHelp) {
        const auto help = [&request] { request.OnHelp(request.HelpContext); };
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
            QPushButton* button = buttons->addButton(QStringLiteral("ヘルプ(&H)"), QDialogButtonBox::HelpRole);
            QObject::connect(button, &QPushButton::clicked, &dialog, help);
        }
        auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &dialog);
        QObject::connect(f1, &QShortcut::activated, &dialog, help);
    }

    FileDialogResult result;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    result.Accepted = true;
    for (const QString& file : dialog.selectedFiles())
        result.Files.push_back(QFile::encodeName(file).toStdString());
    return result;
}

void InstallQtFileDialogs()
{
    SetFileDialogHandler(&ShowQtFileDialog);
}

} // namespace moj::ui
