#pragma once

// The file dialogs of a program with a display, behind ShowFileDialog. A dialog of our own over
// a byte-exact listing of the directory: names are bytes, and a name that is no UTF-8 (a
// Shift-JIS name from an old archive) must be listed, chosen and returned as it is. Such a
// name is shown with its undecodable bytes as escapes.

#include "platform/ui/file_dialog.h"

#include <QDialog>
#include <QStringList>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace moj::ui {

// "Text Files (*.txt)|*.txt|All Files (*.*)|*.*" as Qt's name filters. "*.*" matches every
// name on this system, also one without a dot, so it becomes "*".
QStringList QtNameFilters(const std::string& filter);

class FileDialog : public QDialog {
public:
    FileDialog(const FileDialogRequest& request, QWidget* parent);

    // The directory shown (ends in "/"); changing it lists the new one.
    const std::string& Directory() const { return dir_; }
    void SetDirectory(const std::string& dir);
    // The names listed, in the order shown: directories (with a trailing "/") first.
    std::vector<std::string> ListedNames() const;
    // Selects the listed names, as a click and Ctrl+click do.
    void SelectNames(const std::vector<std::string>& names);

    const std::vector<std::string>& ChosenFiles() const { return chosen_; }

    QLineEdit* NameEdit = nullptr;
    QListWidget* FileList = nullptr;
    QComboBox* FilterBox = nullptr;
    QLabel* DirLabel = nullptr;
    QPushButton* UpButton = nullptr;
    QPushButton* AcceptButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr; // null without a help handler

    void accept() override;

private:
    void List();
    void SelectionChanged();
    void Activated(QListWidgetItem* item);
    std::vector<std::string> Patterns() const;
    // The paths the name box stands for: the selected names while it shows them, else what
    // was typed, relative to the directory shown.
    std::vector<std::string> NamedPaths() const;
    bool CheckSaveTarget(std::string& path);

    const FileDialogRequest& request_;
    std::vector<std::vector<std::string>> filterPatterns_;
    std::string dir_;
    QString shownSelection_; // what SelectionChanged put in the name box
    std::vector<std::string> selectedNames_;
    std::vector<std::string> chosen_;
};

FileDialogResult ShowQtFileDialog(const FileDialogRequest& request);

// Puts ShowQtFileDialog behind ShowFileDialog; needs a QApplication.
void InstallQtFileDialogs();

} // namespace moj::ui
