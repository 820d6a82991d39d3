/*
 * Serves the program's help requests through a single help window, made on first demand and then
 * reused. Requests go through HelpWindowFor, which creates or reparents the window, loads its
 * document when needed and brings it to the front; the caller then picks a topic, the contents or
 * a search. The file name is only stored when set, so a new name takes effect at the next request.
 */
#include "app/help.h"

#include "app/app_resources.h"
#include "app/help_window.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <string>

namespace {

std::string helpFile;
// Turns null by itself when the owner is destroyed and takes the help window with it;
// HelpWindowFor then makes a new one.
QPointer<THelpWindow> helpWindow;
std::string loadedFor; // the help file whose document helpWindow holds

constexpr const char* kBuiltInDocument = ":/app/moj_help.html";

std::string BuiltInDocument()
{
    InitAppResources();
    QFile file(QString::fromLatin1(kBuiltInDocument));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// The help window on top of owner's window and parented to it, holding the document of the
// help file.
THelpWindow* HelpWindowFor(QWidget* owner)
{
    QWidget* window = owner != nullptr ? owner->window() : nullptr;
    if (helpWindow == nullptr) {
        helpWindow = new THelpWindow(window);
        loadedFor.clear();
    } else if (helpWindow->parentWidget() != window) {
        const QRect place = helpWindow->geometry();
        helpWindow->setParent(window, Qt::Window); // this hides it
        helpWindow->setGeometry(place);
    }
    // The second test covers an empty help file name: it equals the cleared loadedFor although a
    // new window holds no document yet.
    if (loadedFor != helpFile || helpWindow->CurrentTopic().empty()) {
        const std::optional<std::string> text = ReadHelpDocument(helpFile);
        helpWindow->SetDocument(THelpDocument::Parse(text ? *text : BuiltInDocument()));
        loadedFor = helpFile;
    }
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
    return helpWindow;
}

} // namespace

void SetApplicationHelpFile(std::string name)
{
    helpFile = std::move(name);
}

const std::string& ApplicationHelpFile()
{
    return helpFile;
}

void ShowHelpContext(QWidget* owner, int context)
{
    THelpWindow* window = HelpWindowFor(owner);
    // On false ShowTopic has already turned to the contents page, if the document has one, so only
    // the message is left to do.
    if (!window->ShowTopic(std::to_string(context)))
        moj::ui::ShowMessage(moj::ui::MsgKind::Warning, moj::ui::MsgButtons::Ok,
                             "ヘルプにこの項目 (" + std::to_string(context) + ") の説明がありません。目次を表示します。");
}

void ShowDialogHelp(int context)
{
    ShowHelpContext(QApplication::activeModalWidget(), context);
}

void ShowHelpContents(QWidget* owner)
{
    HelpWindowFor(owner)->ShowContents();
}

void ShowHelpPartialKey(QWidget* owner, const std::string& keyword)
{
    THelpWindow* window = HelpWindowFor(owner);
    // A window with no topic yet would show an empty page beside the search.
    if (window->CurrentTopic().empty())
        window->ShowContents();
    window->StartSearch(QString::fromUtf8(keyword.data(), static_cast<qsizetype>(keyword.size())));
}

THelpWindow* CurrentHelpWindow()
{
    return helpWindow;
}
