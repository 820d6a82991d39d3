/*
 * Runs a modal open or save dialog over a directory listing that keeps file names as raw bytes
 * beside the text shown for them. SetDirectory and the filter box both lead to List, which refills
 * the list; a selection there is copied to the name box by SelectionChanged. Accepting turns the
 * name box back into full paths through NamedPaths, checks them, and only then stores them and
 * closes. The directory always ends in a slash, because names are appended to it directly.
 */
#include "platform/ui/qt_file_dialog.h"

#include "platform/fs/file_system.h"
#include "platform/ui/display_text.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <fnmatch.h>

#include <algorithm>

namespace moj::ui {

namespace {

// The bytes of a listed name (a directory's ends in "/").
constexpr int kNameRole = Qt::UserRole;

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// For display only. The bytes of a listed name travel in kNameRole, and paths of selected files
// are built from those, not from this text.
QString Shown(const std::string& bytes)
{
    return QString::fromStdString(DisplayText(bytes));
}

std::string WithSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// A path that Stat fails on counts as no directory.
bool IsDirectory(const std::string& path)
{
    moj::fs::FileInfo info;
    return moj::fs::Stat(path.c_str(), info) == 0 && info.Kind == moj::fs::FileKind::Directory;
}

// The filter's pattern lists, one per description; "*.*" is every name.
std::vector<std::vector<std::string>> PatternLists(const std::string& filter)
{
    // Split at the bars, descriptions fall on even positions and patterns on odd ones:
    // "Text|*.txt;*.log|All|*.*" gives the lists {"*.txt", "*.log"} and {"*"}. An empty filter
    // gives one part and so no list at all.
    std::vector<std::string> parts;
    size_t begin = 0;
    for (size_t bar; (bar = filter.find('|', begin)) != std::string::npos; begin = bar + 1)
        parts.push_back(filter.substr(begin, bar - begin));
    parts.push_back(filter.substr(begin));
    std::vector<std::vector<std::string>> lists;
    for (size_t i = 1; i < parts.size(); i += 2) {
        std::vector<std::string> patterns;
        size_t from = 0;
        const std::string& list = parts[i];
        for (;;) {
            const size_t semicolon = list.find(';', from);
            std::string pattern = list.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from);
            // For a pattern of spaces alone the first search finds nothing and everything is
            // erased; the second then yields npos + 1, which is 0, and erasing from 0 in an empty
            // string is harmless.
            pattern.erase(0, pattern.find_first_not_of(' '));
            pattern.erase(pattern.find_last_not_of(' ') + 1);
            if (!pattern.empty())
                patterns.push_back(pattern == "*.*" ? "*" : pattern);
            if (semicolon == std::string::npos)
                break;
            from = semicolon + 1;
        }
        // Added even when it holds no pattern, so that list positions stay in step with the
        // entries of the filter box, which Patterns uses as the index.
        lists.push_back(patterns);
    }
    return lists;
}

// Names typed into the box: one name, or several in quotes ("a.txt" "b.txt").
std::vector<std::string> TypedNames(const std::string& text, bool several)
{
    // Where only one name is allowed, quotes are ordinary characters and the whole text is the
    // name.
    if (!several || text.find('"') == std::string::npos)
        return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
    std::vector<std::string> names;
    // Quotes are taken in pairs. In "a.txt" "b.txt" they stand at 0, 6, 8 and 14: the first pair
    // gives a.txt, the search resumes at 7 and the second pair gives b.txt. Text outside the
    // quotes is skipped, an empty pair adds nothing, and an opening quote without a partner ends
    // the scan.
    for (size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos)
            break;
        if (close > open + 1)
            names.push_back(text.substr(open + 1, close - open - 1));
        open = close;
    }
    return names;
}

} // namespace

QStringList QtNameFilters(const std::string& filter)
{
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Takes whole pairs only, as PatternLists does, so both give the same number of entries. "Text
    // Files (*.txt)|*.txt" loses its own parentheses and comes back as "Text Files (*.txt)", now
    // built from the real pattern.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // The patterns are shown from the last parentheses: the description's own come off.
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

// The dialog keeps a reference to the request, not a copy, so the request must outlive it; the
// checks in accept and the help handler read it later.
FileDialog::FileDialog(const FileDialogRequest& request, QWidget* parent)
    : QDialog(parent), request_(request), filterPatterns_(PatternLists(request.Filter))
{
    const bool save = request.Kind == FileDialogKind::Save;
    setWindowTitle(FromUtf8(request.Title));

    auto* place = new QLabel(QStringLiteral("場所:"));
    DirLabel = new QLabel;
    DirLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label's own width is ignored in the layout, so a long path cannot force the dialog
    // wider.
    DirLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    UpButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogToParent), QStringLiteral("上へ(&U)"));
    // Otherwise this button would become the default one on getting the focus, and Enter would go
    // up a directory instead of accepting.
    UpButton->setAutoDefault(false);
    auto* top = new QHBoxLayout;
    top->addWidget(place);
    top->addWidget(DirLabel, 1);
    top->addWidget(UpButton);

    FileList = new QListWidget;
    FileList->setObjectName(QStringLiteral("fileList"));
    // This mode is also the dialog's record of whether several names are allowed: NamedPaths and
    // accept read it back from the list. Saving always takes a single name.
    FileList->setSelectionMode(!save && request.MultiSelect ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
    FileList->setUniformItemSizes(true);

    auto* nameLabel = new QLabel(QStringLiteral("ファイル名(&N):"));
    NameEdit = new QLineEdit;
    NameEdit->setObjectName(QStringLiteral("fileNameEdit"));
    nameLabel->setBuddy(NameEdit);
    auto* filterLabel = new QLabel(QStringLiteral("ファイルの種類(&T):"));
    FilterBox = new QComboBox;
    FilterBox->addItems(QtNameFilters(request.Filter));
    // Without any filter pair the box still shows one entry; filterPatterns_ is empty then, and
    // Patterns falls back to "*".
    if (FilterBox->count() == 0)
        FilterBox->addItem(QStringLiteral("すべてのファイル (*)"));
    filterLabel->setBuddy(FilterBox);
    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(NameEdit, 0, 1);
    fields->addWidget(filterLabel, 1, 0);
    fields->addWidget(FilterBox, 1, 1);

    auto* buttons = new QDialogButtonBox;
    AcceptButton = buttons->addButton(save ? QStringLiteral("保存(&S)") : QStringLiteral("開く(&O)"),
                                      QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    AcceptButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &FileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FileDialog::reject);
    if (request.OnHelp) {
        const auto help = [this] { request_.OnHelp(request_.HelpContext); };
        HelpButton = buttons->addButton(QStringLiteral("ヘルプ(&H)"), QDialogButtonBox::HelpRole);
        connect(HelpButton, &QPushButton::clicked, this, help);
        auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
        connect(f1, &QShortcut::activated, this, help);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FileList, 1);
    layout->addLayout(fields);
    layout->addWidget(buttons);

    connect(UpButton, &QPushButton::clicked, this, [this] {
        // The stored directory ends in a slash, so /a/b/ becomes /a/b/.. here and FullPath is left
        // to resolve it.
        const std::string parent = moj::fs::FullPath(dir_ + "..");
        SetDirectory(parent);
    });
    connect(FileList, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(FileList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Activated(item); });
    // Connected only after the box has been filled: the first entry added changes the current
    // index, which would call List before any directory is set.
    connect(FilterBox, &QComboBox::currentIndexChanged, this, [this] { List(); });

    // Wide enough for long Japanese names.
    resize(640, 440);

    std::string start = WithSlash(moj::fs::CurrentDir());
    std::string name = request.FileName;
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
        const std::string dir = moj::fs::FullPath(start + name.substr(0, slash + 1));
        if (IsDirectory(dir))
            start = dir;
        // The name box gets the last component even if the directory in front of it was not found
        // and the dialog starts in the current one.
        name = name.substr(slash + 1);
    }
    SetDirectory(start);
    NameEdit->setText(Shown(name));
    NameEdit->setFocus();
}

void FileDialog::SetDirectory(const std::string& dir)
{
    // WithSlash adds a slash only where one is missing, so the root stays "/" and the comparison
    // below can recognise it.
    dir_ = WithSlash(moj::fs::FullPath(dir));
    DirLabel->setText(Shown(dir_));
    DirLabel->setToolTip(DirLabel->text());
    UpButton->setEnabled(dir_ != "/");
    List();
}

std::vector<std::string> FileDialog::Patterns() const
{
    const int index = FilterBox->currentIndex();
    if (index >= 0 && index < static_cast<int>(filterPatterns_.size()))
        return filterPatterns_[static_cast<size_t>(index)];
    return {"*"};
}

void FileDialog::List()
{
    // The remembered selection goes together with the list. NamedPaths joins selected names to the
    // directory shown, so names kept from an earlier listing could end up in the wrong directory.
    // The name box is left alone; its text now counts as typed.
    FileList->clear();
    selectedNames_.clear();
    shownSelection_.clear();
    // The names as the directory holds them: no decoding on the way, so every one can be opened.
    const std::vector<moj::fs::FoundFile> found
        = moj::fs::FindFiles(dir_ + "*", moj::fs::faDirectory | moj::fs::faReadOnly | moj::fs::faArchive);
    const std::vector<std::string> patterns = Patterns();
    const QIcon dirIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const auto add = [&](const std::string& name, const QIcon& icon) {
        // Constructed with the list as its parent, the item is appended to it and owned by it.
        auto* item = new QListWidgetItem(icon, Shown(name), FileList);
        item->setData(kNameRole, QByteArray::fromStdString(name));
    };
    // Two passes put the directories first; within each group the order is the one FindFiles
    // returned. Directories are not filtered, so every one found can be entered whatever the
    // pattern.
    for (const moj::fs::FoundFile& file : found)
        if (file.Attributes & moj::fs::faDirectory)
            add(file.Name + "/", dirIcon);
    for (const moj::fs::FoundFile& file : found) {
        if (file.Attributes & moj::fs::faDirectory)
            continue;
        // One matching pattern is enough. FNM_PERIOD makes a leading dot match only a dot written
        // in the pattern, so "*" leaves out ".profile". Case counts: "*.txt" does not match
        // "A.TXT".
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
            return ::fnmatch(pattern.c_str(), file.Name.c_str(), FNM_PERIOD) == 0;
        });
        if (matches)
            add(file.Name, fileIcon);
    }
}

std::vector<std::string> FileDialog::ListedNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < FileList->count(); ++i)
        names.push_back(FileList->item(i)->data(kNameRole).toByteArray().toStdString());
    return names;
}

void FileDialog::SelectNames(const std::vector<std::string>& names)
{
    // Names are compared with the stored bytes, so a directory has to be given with its trailing
    // slash; names that are not listed are passed over. The changes raise the selection signal,
    // and so the name box follows.
    FileList->clearSelection();
    for (int i = 0; i < FileList->count(); ++i) {
        QListWidgetItem* item = FileList->item(i);
        const std::string name = item->data(kNameRole).toByteArray().toStdString();
        if (std::find(names.begin(), names.end(), name) != names.end())
            item->setSelected(true);
    }
}

void FileDialog::SelectionChanged()
{
    // Only files go into the name box; a directory is entered, not chosen.
    selectedNames_.clear();
    QStringList shown;
    for (int i = 0; i < FileList->count(); ++i) {
        QListWidgetItem* item = FileList->item(i);
        const std::string name = item->data(kNameRole).toByteArray().toStdString();
        if (!item->isSelected() || name.ends_with('/'))
            continue;
        selectedNames_.push_back(name);
        shown << item->text();
    }
    // With nothing or only directories selected the name box keeps its text, so a name already
    // typed survives a click on a folder.
    if (selectedNames_.empty())
        return;
    // One name is shown bare, several as "a.txt" "b.txt", the form TypedNames can read again if
    // the user edits it. They stand in list order, not in the order of the clicks.
    shownSelection_ = shown.size() == 1 ? shown.front()
                                        : QLatin1Char('"') + shown.join(QStringLiteral("\" \"")) + QLatin1Char('"');
    NameEdit->setText(shownSelection_);
}

void FileDialog::Activated(QListWidgetItem* item)
{
    // Copied out first, because SetDirectory clears the list and deletes the item; it must not be
    // used after that call.
    const std::string name = item->data(kNameRole).toByteArray().toStdString();
    if (name.ends_with('/')) {
        SetDirectory(dir_ + name);
        NameEdit->clear();
        return;
    }
    accept();
}

std::vector<std::string> FileDialog::NamedPaths() const
{
    std::vector<std::string> names;
    // While the box still shows exactly what the selection put there, the stored bytes are used,
    // since text with escapes would not turn back into the real name. Any edit makes the text
    // count.
    if (!selectedNames_.empty() && NameEdit->text() == shownSelection_)
        names = selectedNames_;
    else
        names = TypedNames(NameEdit->text().trimmed().toStdString(), FileList->selectionMode() != QAbstractItemView::SingleSelection);
    std::vector<std::string> paths;
    // A name starting with a slash stands by itself; with /a/ shown, b.txt becomes /a/b.txt.
    for (const std::string& name : names)
        paths.push_back(moj::fs::FullPath(name.starts_with('/') ? name : dir_ + name));
    return paths;
}

// Changes the path in place, so an extension added here is part of the path that accept stores.
// False keeps the dialog open.
bool FileDialog::CheckSaveTarget(std::string& path)
{
    const std::string name = moj::fs::LastComponent(path);
    // Any dot in the last component counts as an extension: with "txt" as default, "report"
    // becomes "report.txt" and "v1.2" stays. This comes before the checks, so they look at the
    // final name.
    if (!request_.DefaultExt.empty() && name.find('.') == std::string::npos)
        path += "." + request_.DefaultExt;
    // Refused before the question about overwriting: a folder that is not there, and a file
    // the conversion could not write.
    const std::string dir(moj::fs::DirectoryOf(path));
    // An empty directory part is taken as the root.
    if (!IsDirectory(dir.empty() ? std::string("/") : dir)) {
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, path + "\rこのフォルダは存在しません。");
        return false;
    }
    moj::fs::FileInfo info;
    const bool exists = moj::fs::Stat(path.c_str(), info) == 0;
    // The file information is read only after Stat succeeded.
    if (exists && request_.NoReadOnlyReturn && !info.Writable) {
        ShowMessage(MsgKind::Warning, MsgButtons::Ok,
                    path + "\rこのファイルは読み取り専用です。別のファイル名を指定してください。");
        return false;
    }
    // Any answer but Yes returns to the dialog, where another name can be given.
    if (exists && request_.OverwritePrompt
        && ShowMessage(MsgKind::Confirmation, MsgButtons::YesNo, path + "\rこのファイルは既に存在します。上書きしますか?")
               != MsgAnswer::Yes)
        return false;
    return true;
}

// Reached from the accept button and from activating a file in the list. Each early return skips
// QDialog::accept and so leaves the dialog open.
void FileDialog::accept()
{
    std::vector<std::string> paths = NamedPaths();
    if (paths.empty())
        return;
    // A directory named alone is entered.
    if (paths.size() == 1 && IsDirectory(paths.front())) {
        SetDirectory(paths.front());
        NameEdit->clear();
        return;
    }
    if (request_.Kind == FileDialogKind::Save) {
        // The list is not empty here, so this can only shorten it, never add an empty path.
        paths.resize(1);
        if (!CheckSaveTarget(paths.front()))
            return;
    } else {
        if (FileList->selectionMode() == QAbstractItemView::SingleSelection)
            paths.resize(1);
        // All files have to exist before any is taken; the first one missing is reported and
        // nothing is stored.
        for (const std::string& path : paths) {
            moj::fs::FileInfo info;
            if (moj::fs::Stat(path.c_str(), info) != 0 || info.Kind == moj::fs::FileKind::Directory) {
                ShowMessage(MsgKind::Warning, MsgButtons::Ok,
                            path + "\rファイルが見つかりません。ファイル名を確認してください。");
                return;
            }
        }
    }
    // Set only once every check has passed, so a cancelled dialog has no chosen files.
    chosen_ = std::move(paths);
    QDialog::accept();
}

FileDialogResult ShowQtFileDialog(const FileDialogRequest& request)
{
    // The request belongs to the caller and outlives this local dialog, as the reference kept
    // inside requires. After a cancel the result is returned just as constructed.
    FileDialog dialog(request, QApplication::activeWindow());
    FileDialogResult result;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    result.Accepted = true;
    result.Files = dialog.ChosenFiles();
    return result;
}

void InstallQtFileDialogs()
{
    SetFileDialogHandler(&ShowQtFileDialog);
}

} // namespace moj::ui
