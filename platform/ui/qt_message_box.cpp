/*
 * Shows a message request as a modal Qt box and translates the button pressed back into an answer.
 * ButtonsOf supplies the buttons in an order that carries meaning, and ShowQtMessageBox pairs each
 * created button with its answer to look up the result after the box closes.
 */
#include "platform/ui/qt_message_box.h"

#include "platform/ui/display_text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace moj::ui {

namespace {

QMessageBox::Icon IconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct BoxButton {
    MsgAnswer Answer;
    const char* Text;
    QMessageBox::ButtonRole Role;
};

// The first entry becomes the default button and the last one the answer to Esc, so for YesNo
// closing the box means No. The list must never be empty, since the caller takes its front and
// back.
std::vector<BoxButton> ButtonsOf(MsgButtons buttons)
{
    const BoxButton ok{MsgAnswer::Ok, "OK", QMessageBox::AcceptRole};
    const BoxButton cancel{MsgAnswer::Cancel, "キャンセル", QMessageBox::RejectRole};
    const BoxButton yes{MsgAnswer::Yes, "はい(&Y)", QMessageBox::YesRole};
    const BoxButton no{MsgAnswer::No, "いいえ(&N)", QMessageBox::NoRole};
    switch (buttons) {
    case MsgButtons::Ok: return {ok};
    case MsgButtons::OkCancel: return {ok, cancel};
    case MsgButtons::YesNo: return {yes, no};
    case MsgButtons::YesNoCancel: return {yes, no, cancel};
    }
    return {ok};
}

} // namespace

MsgAnswer ShowQtMessageBox(const MessageRequest& request)
{
    // The text may name a file whose bytes are no UTF-8.
    QString text = QString::fromStdString(DisplayText(request.Text));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString caption = request.Caption.empty() ? QApplication::applicationDisplayName()
                                                    : QString::fromUtf8(request.Caption.c_str());
    QMessageBox box(IconOf(request.Kind), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Without this Qt may guess that the text is rich text, and a file name holding markup
    // characters would be shown altered.
    box.setTextFormat(Qt::PlainText);
    std::vector<std::pair<QPushButton*, MsgAnswer>> answers;
    for (const BoxButton& kind : ButtonsOf(request.Buttons)) {
        QPushButton* button = box.addButton(QString::fromUtf8(kind.Text), kind.Role);
        button->setIcon(QIcon()); // buttons without pictures
        answers.emplace_back(button, kind.Answer);
    }
    box.setDefaultButton(answers.front().first);
    // Esc and the close box give the box's last button: Cancel, or OK when it is alone.
    box.setEscapeButton(answers.back().first);
    box.exec();
    // Buttons are matched by pointer; the box owns them and is still alive here.
    for (const auto& [button, answer] : answers)
        if (box.clickedButton() == button)
            return answer;
    // No button matched, so the answer is the same as for Esc.
    return answers.back().second;
}

void InstallQtMessageBoxes()
{
    SetMessageHandler(&ShowQtMessageBox);
}

} // namespace moj::ui
