#pragma once

// TMOJWOptions, the options dialog: six pages of settings switched by a tab set at its bottom,
// OK, Cancel and Help on the right. It works on its controls only: LoadOptionsToDialog fills
// them from Settings, ApplyOptionsFromDialog writes them back; the main window's ShowOptions
// decides when, and brings its own buttons into line itself.

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QWidget;

// The dialog's pages, in the order of their tabs.
enum TOptionsPage : int {
    pgOutputCode = 0,
    pgInputCode = 1,
    pgUnicode = 2,
    pgFile = 3,
    pgViewer = 4,
    pgUserInterface = 5,
};

// A group box of radio buttons, one below the other, chosen by index (-1: none).
class TRadioGroup : public QGroupBox {
public:
    // itemWidth: the buttons' width, the group's less a margin of 8 on each side.
    TRadioGroup(const QString& caption, const std::vector<const char*>& items, QWidget* parent, int itemWidth = 137);
    int ItemIndex() const;
    // Checks the item; a change runs OnClick, as the user's click does.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const { return items_.at(static_cast<size_t>(index)); }
    std::function<void()> OnClick;

private:
    std::vector<QRadioButton*> items_;
};

// A label whose click is reported, besides giving its buddy the focus through its accelerator.
class TFocusLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// An edit that keeps the caret where it was when the focus comes in, instead of selecting all.
class TPlainEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

class TMOJWOptions : public QDialog {
public:
    explicit TMOJWOptions(QWidget* parent = nullptr); // FormCreate

    // ---- Components ----
    QStackedWidget* OptNotebook = nullptr;
    QWidget* OptPanel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QTabBar* OptTabSet = nullptr;

    QGroupBox* KanjiCodeGroupBox = nullptr;
    QRadioButton* ShiftJISRadioButton = nullptr;
    QRadioButton* EUCRadioButton = nullptr;
    QRadioButton* JISRadioButton = nullptr;
    QRadioButton* UTF8RadioButton = nullptr;
    TFocusLabel* EscapeSequenceLabel = nullptr;
    QComboBox* EscapeSequenceComboBox = nullptr;
    TRadioGroup* NewlineCodeRadioGroup = nullptr;
    QCheckBox* _7BitCheckBox = nullptr;
    QCheckBox* WriteBomCheckBox = nullptr;

    TRadioGroup* InputKanjiCodeRadioGroup = nullptr;

    TRadioGroup* UnicodeMappingRadioGroup = nullptr;
    TRadioGroup* UnconvertibleRadioGroup = nullptr;

    QCheckBox* RemoveCtrlZCheckBox = nullptr;
    QCheckBox* PreserveTimeCheckBox = nullptr;
    QGroupBox* OverwriteGroupBox = nullptr;
    QRadioButton* RenTempRadioButton = nullptr;
    QRadioButton* CopyTempRadioButton = nullptr;

    TFocusLabel* ViewerPathLabel = nullptr;
    TPlainEdit* ViewerPathEdit = nullptr;
    QPushButton* ViewerBrowseButton = nullptr;
    TFocusLabel* CmdLineLabel = nullptr;
    TPlainEdit* CmdLineEdit = nullptr;

    QCheckBox* WhenExecutedCheckBox = nullptr;
    QCheckBox* WhenSelectedCheckBox = nullptr;
    QCheckBox* WhenDroppedCheckBox = nullptr;
    QCheckBox* WhenConvertedCheckBox = nullptr;

    // What the browse dialog offers again: the last file chosen.
    std::string BrowseFileName;

    // ---- Operations ----
    void LoadOptionsToDialog();
    void ApplyOptionsFromDialog();
    int HelpContext() const { return helpContext_; }

    // ---- Handlers ----
    void FormShow();
    // True when the key was the dialog's (Ctrl+Tab, Ctrl+Shift+Tab, F1).
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void KanjiCodeRadioButtonClick();
    void EscapeSequenceLabelClick();
    void InputKanjiCodeRadioGroupClick();
    void ViewerPathLabelClick();
    void CmdLineLabelClick();
    void ViewerBrowseButtonClick();
    void HelpButtonClick();
    void OptTabSetClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The bytes behind an edit's text. A name is shown decoded, bytes that are no UTF-8 as
    // escapes, so the text alone cannot give them back: while the text is still what was
    // shown, the bytes are the ones it was shown for.
    struct TEditBytes {
        std::string Bytes;
        QString Shown;
    };
    static void ShowBytes(QLineEdit* edit, const std::string& bytes, TEditBytes& kept, int maxLength);
    static std::string BytesOf(const QLineEdit* edit, const TEditBytes& kept);

    void CreatePages();
    int helpContext_ = 0;
    TEditBytes viewerPath_;
    TEditBytes cmdLine_;
};
