// The help document cut into topics, and where the document of a help file name is found.

#include "app/help_document.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace moj::test;

namespace {

// One document covers the parsing cases: a topic with a plain heading, one whose heading holds an
// anchor, an entity, a tag and a line break, and one with neither keywords nor heading. The text
// before the first marker and the closing tags belong to no topic.
const std::string kDocument = "<html><head><title>T</title></head><body>\n"
                              "<!-- topic contents | 目次 -->\n<h1>目次</h1><p><a href=\"#2400\">list</a></p>\n"
                              "<!-- topic 2400 | リスト;  入力リスト ; ; 出力リスト -->\n"
                              "<h1><a name=\"2400\"></a>ファイル &amp; <b>リスト</b>\n 一覧</h1><p>本文</p>\n"
                              "<!-- topic 10 -->\n<p>見出しなし</p>\n"
                              "</body></html>\n";

TEST(HelpDocumentTest, TopicsRunFromMarkerToMarkerWithTitleAndKeywords)
{
    const THelpDocument document = THelpDocument::Parse(kDocument);
    ASSERT_EQ(document.Topics().size(), 3u);
    // Find takes the id as text and returns null for an id that has no marker, so the ASSERT must
    // come before any dereference.
    const THelpTopic* list = document.Find("2400");
    ASSERT_NE(list, nullptr);
    // Tags dropped, the entity resolved, the line break folded into one blank.
    EXPECT_EQ(list->Title, "ファイル & リスト 一覧");
    // The marker's text after the bar is split at semicolons. Blanks around each piece are trimmed
    // and the empty piece between "; ;" is dropped, so four pieces give three keywords.
    EXPECT_EQ(list->Keywords, (std::vector<std::string>{"リスト", "入力リスト", "出力リスト"}));
    EXPECT_NE(list->Body.find("本文"), std::string::npos);
    EXPECT_EQ(list->Body.find("見出しなし"), std::string::npos) << "a topic ends where the next begins";

    const THelpTopic* untitled = document.Find("10");
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->Title, "");
    EXPECT_TRUE(untitled->Keywords.empty());
    // The last topic has no following marker to end it, so its body must stop before the closing
    // tags.
    EXPECT_EQ(untitled->Body.find("</body>"), std::string::npos);
    EXPECT_EQ(document.Find("2100"), nullptr);
}

TEST(HelpDocumentTest, APageIsTheHeadWithOneTopic)
{
    const THelpDocument document = THelpDocument::Parse(kDocument);
    const std::string page = document.Page(*document.Find("contents"));
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(page.rfind("<html><head><title>T</title></head><body>\n", 0), 0u);
    EXPECT_NE(page.find("<h1>目次</h1>"), std::string::npos);
    EXPECT_EQ(page.find("本文"), std::string::npos);
    // The closing tags are cut from the topic bodies, so Page has to add them back.
    EXPECT_NE(page.find("</body></html>"), std::string::npos);
}

TEST(HelpDocumentTest, AnUnterminatedMarkerOrNoneGivesNoTopics)
{
    EXPECT_TRUE(THelpDocument::Parse("<html><body><h1>x</h1></body></html>").Topics().empty());
    // Here the marker has an id and a keyword but no closing "-->", so it opens no topic.
    EXPECT_TRUE(THelpDocument::Parse("<body><!-- topic 2100 | a").Topics().empty());
}

// The help file beside the program first, then ../share/moj/ under the same name.
TEST(HelpDocumentTest, TheDocumentIsFoundBesideTheProgramThenInTheDataDirectory)
{
    TempDir dir;
    ::mkdir((dir / "bin").c_str(), 0700);
    ::mkdir((dir / "share").c_str(), 0700);
    ::mkdir((dir / "share/moj").c_str(), 0700);
    const std::string helpFile = dir / "bin/conv.HLP";

    const std::string installed = "<!-- topic 10 --><h1>installed</h1>";
    const std::string beside = "<!-- topic 10 --><h1>beside</h1>";
    // Both directories exist but hold no help file yet.
    EXPECT_EQ(ReadHelpDocument(helpFile), std::nullopt);
    WriteFile(dir / "share/moj/moj.HLP", beside);
    EXPECT_EQ(ReadHelpDocument(helpFile), std::nullopt) << "only the help file's own name counts";
    WriteFile(dir / "share/moj/conv.HLP", installed);
    // For bin/conv.HLP the fallback is share/moj/conv.HLP, one level above the program's
    // directory.
    EXPECT_EQ(ReadHelpDocument(helpFile), installed);
    // A file there that holds no topic is no help document: an old WinHelp file, an empty one.
    for (const std::string& topicless : {std::string("?_\x03\x00 WinHelp"), std::string()}) {
        WriteFile(helpFile, topicless);
        EXPECT_EQ(ReadHelpDocument(helpFile), installed) << ToHex(topicless);
    }
    // The installed copy is still in place, so this result proves precedence and not just
    // presence.
    WriteFile(helpFile, beside);
    EXPECT_EQ(ReadHelpDocument(helpFile), beside);
    // Now both candidates exist but neither holds a topic, so the search ends with nullopt rather
    // than returning a topicless text.
    WriteFile(dir / "share/moj/conv.HLP", "");
    WriteFile(helpFile, "<html><body>no topics</body></html>");
    EXPECT_EQ(ReadHelpDocument(helpFile), std::nullopt) << "then the compiled-in document is shown";
    EXPECT_EQ(ReadHelpDocument(""), std::nullopt);
}

} // namespace
