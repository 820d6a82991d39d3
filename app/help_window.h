#pragma once

// The help window: a page of the help document at a time in a QTextBrowser, the contents page,
// and a keyword search (a box for the keyword, the keywords that contain it, the topics of the
// chosen keyword). Links between topics ("#2400") open the topic; Back goes to the previous one.

#include "app/help_document.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;

class THelpWindow : public QWidget {
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    void SetDocument(THelpDocument document);
    // False, with the contents shown instead, when the document has no such topic.
    bool ShowTopic(const std::string& id);
    void ShowContents() { ShowTopic(kContentsTopic); }
    // The search box with this text, focused, and the keywords that contain it listed.
    void StartSearch(const QString& keyword);

    // What is shown: the topic's id and title; the keyword list as listed.
    const std::string& CurrentTopic() const { return current_; }
    QString CurrentTitle() const;
    QStringList ListedKeywords() const;

    QPushButton* ContentsButton = nullptr;
    QPushButton* BackButton = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QListWidget* KeywordList = nullptr;
    QListWidget* TopicList = nullptr;
    QPushButton* DisplayButton = nullptr;
    QTextBrowser* Browser = nullptr;

private:
    void Open(const THelpTopic& topic, bool remember);
    void FilterKeywords(const QString& text);
    void ListTopicsOf(int keywordRow);
    void DisplayChosenTopic();
    void GoBack();

    THelpDocument document_;
    // Every keyword with the topics that carry it, sorted by keyword.
    struct TKeyword {
        QString Text;
        std::vector<std::string> Topics;
    };
    std::vector<TKeyword> keywords_;
    std::vector<int> listed_; // keywords_ index of each row of KeywordList
    std::string current_;
    std::vector<std::string> history_;
};
