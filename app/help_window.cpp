/*
 * Shows the help document's topics in a browser pane, next to a keyword index that leads to them.
 * SetDocument builds the index from keywords and titles; FilterKeywords lists the words that match
 * the search text, the chosen word fills the topic list, and the chosen topic goes through
 * ShowTopic to Open. Open is where the page, the window title and the Back history change. History
 * and lists hold topic ids, not pointers, and an id is looked up in document_ when it is needed.
 */
#include "app/help_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

QString Text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

constexpr const char* kWindowTitle = "MOJ ヘルプ";

} // namespace

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    resize(760, 520);

    ContentsButton = new QPushButton(QString::fromUtf8("目次(&C)"));
    BackButton = new QPushButton(QString::fromUtf8("戻る(&B)"));
    // There is nothing to go back to until Open has put a topic into the history.
    BackButton->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ContentsButton);
    buttons->addWidget(BackButton);
    buttons->addStretch();

    auto* searchLabel = new QLabel(QString::fromUtf8("キーワード(&K):"));
    SearchEdit = new QLineEdit;
    // The label's Alt key moves the focus to its buddy, since a label cannot take input itself.
    searchLabel->setBuddy(SearchEdit);
    KeywordList = new QListWidget;
    auto* topicLabel = new QLabel(QString::fromUtf8("トピック(&T):"));
    TopicList = new QListWidget;
    topicLabel->setBuddy(TopicList);
    DisplayButton = new QPushButton(QString::fromUtf8("表示(&D)"));
    auto* searchPane = new QWidget;
    auto* search = new QVBoxLayout(searchPane);
    search->setContentsMargins(0, 0, 0, 0);
    search->addWidget(searchLabel);
    search->addWidget(SearchEdit);
    search->addWidget(KeywordList, 3);
    search->addWidget(topicLabel);
    search->addWidget(TopicList, 1);
    search->addWidget(DisplayButton);

    Browser = new QTextBrowser;
    // The browser must not follow links itself: a topic is not a file it could load. It still
    // emits anchorClicked, which is handled below.
    Browser->setOpenLinks(false);
    auto* splitter = new QSplitter;
    splitter->addWidget(searchPane);
    splitter->addWidget(Browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 540});

    // Installing the layout makes this window the parent of the widgets in it, so they are
    // destroyed with it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    connect(ContentsButton, &QPushButton::clicked, this, [this] { ShowContents(); });
    connect(BackButton, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(SearchEdit, &QLineEdit::textChanged, this, [this](const QString& text) { FilterKeywords(text); });
    connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { DisplayChosenTopic(); });
    // Also runs when code changes the row; FilterKeywords relies on this to fill the topic list.
    connect(KeywordList, &QListWidget::currentRowChanged, this, [this](int row) { ListTopicsOf(row); });
    connect(KeywordList, &QListWidget::itemActivated, this, [this] { DisplayChosenTopic(); });
    connect(TopicList, &QListWidget::itemActivated, this, [this] { DisplayChosenTopic(); });
    connect(DisplayButton, &QPushButton::clicked, this, [this] { DisplayChosenTopic(); });
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Topics link to one another by fragment; anything else is not the help's to open.
        if (url.hasFragment() && url.path().isEmpty())
            ShowTopic(url.fragment().toStdString());
    });
}

void THelpWindow::SetDocument(THelpDocument document)
{
    // The new document must be in place first, because the filtering at the end looks topics up in
    // it. No page is opened here: the caller has to show a topic.
    document_ = std::move(document);
    // The map merges equal words of different topics into one entry and leaves the index sorted by
    // word.
    std::map<QString, std::vector<std::string>> index;
    for (const THelpTopic& topic : document_.Topics()) {
        std::vector<std::string> words = topic.Keywords;
        if (!topic.Title.empty())
            words.push_back(topic.Title);
        for (const std::string& word : words) {
            std::vector<std::string>& topics = index[Text(word)];
            // A title that is also one of the topic's keywords would otherwise list the topic
            // twice under that word.
            if (std::find(topics.begin(), topics.end(), topic.Id) == topics.end())
                topics.push_back(topic.Id);
        }
    }
    keywords_.clear();
    for (auto& [text, topics] : index)
        keywords_.push_back({text, std::move(topics)});
    // The ids in the history belong to the old document.
    history_.clear();
    current_.clear();
    BackButton->setEnabled(false);
    FilterKeywords(SearchEdit->text());
}

// False means that the id is unknown, even though the contents page is then shown in its place;
// ShowHelpContext bases its warning on this.
bool THelpWindow::ShowTopic(const std::string& id)
{
    if (const THelpTopic* topic = document_.Find(id)) {
        Open(*topic, true);
        return true;
    }
    if (const THelpTopic* contents = document_.Find(kContentsTopic))
        Open(*contents, true);
    return false;
}

void THelpWindow::Open(const THelpTopic& topic, bool remember)
{
    // Opening the current topic again adds nothing, so Back does not lead to the same page.
    if (remember && !current_.empty() && current_ != topic.Id)
        history_.push_back(current_);
    current_ = topic.Id;
    Browser->setHtml(Text(document_.Page(topic)));
    setWindowTitle(QString::fromUtf8(kWindowTitle) + QStringLiteral(" - ") + Text(topic.Title));
    BackButton->setEnabled(!history_.empty());
}

void THelpWindow::GoBack()
{
    if (history_.empty())
        return;
    // Copied, because pop_back destroys the element.
    const std::string previous = history_.back();
    history_.pop_back();
    if (const THelpTopic* topic = document_.Find(previous))
        Open(*topic, false);
    BackButton->setEnabled(!history_.empty());
}

void THelpWindow::StartSearch(const QString& keyword)
{
    SearchEdit->setText(keyword);
    FilterKeywords(keyword); // also when the text was already this
    SearchEdit->setFocus(Qt::OtherFocusReason);
}

void THelpWindow::FilterKeywords(const QString& text)
{
    const QString wanted = text.trimmed();
    KeywordList->clear();
    // listed_ maps a row of the list to its index in keywords_. With the words Box, Copy and Copy
    // all, the search "copy" gives listed_ = {1, 2}, so row 1 stands for keywords_[2].
    listed_.clear();
    for (size_t i = 0; i < keywords_.size(); ++i) {
        if (wanted.isEmpty() || keywords_[i].Text.contains(wanted, Qt::CaseInsensitive)) {
            KeywordList->addItem(keywords_[i].Text);
            listed_.push_back(static_cast<int>(i));
        }
    }
    // Selecting a row makes the list call ListTopicsOf, so listed_ must be complete by now. With
    // no match no row can be selected, and the topics are cleared directly.
    if (KeywordList->count() > 0)
        KeywordList->setCurrentRow(0);
    else
        ListTopicsOf(-1);
}

void THelpWindow::ListTopicsOf(int keywordRow)
{
    TopicList->clear();
    if (keywordRow < 0 || keywordRow >= static_cast<int>(listed_.size()))
        return;
    for (const std::string& id : keywords_[static_cast<size_t>(listed_[static_cast<size_t>(keywordRow)])].Topics) {
        const THelpTopic* topic = document_.Find(id);
        // Constructed with the list as parent, the item adds itself to it and is owned by it.
        auto* item = new QListWidgetItem(Text(topic != nullptr ? topic->Title : id), TopicList);
        // The id travels with the item, since two topics may share a title.
        item->setData(Qt::UserRole, Text(id));
    }
    // With the first topic preselected, Enter in the search field or the display button opens it
    // at once.
    TopicList->setCurrentRow(0);
}

void THelpWindow::DisplayChosenTopic()
{
    // Null when no keyword matches; the request then does nothing.
    const QListWidgetItem* item = TopicList->currentItem();
    if (item != nullptr)
        ShowTopic(item->data(Qt::UserRole).toString().toStdString());
}

// Empty as long as no topic of the present document has been opened.
QString THelpWindow::CurrentTitle() const
{
    const THelpTopic* topic = document_.Find(current_);
    return topic != nullptr ? Text(topic->Title) : QString();
}

// The words left by the current filter, in the order shown.
QStringList THelpWindow::ListedKeywords() const
{
    QStringList words;
    for (int i = 0; i < KeywordList->count(); ++i)
        words << KeywordList->item(i)->text();
    return words;
}
