#pragma once

// The help document: one HTML file cut into topics. A topic begins with a marker comment
//     <!-- topic 2400 | keyword; keyword; ... -->
// and runs to the next marker or to </body>; its title is the text of its first <h1>. The text
// before the first marker is the head every topic page is shown with. Links between topics
// are "#id". No Qt: the help window shows what this finds.

#include <optional>
#include <string>
#include <vector>

struct THelpTopic {
    std::string Id;    // a context number in decimal, or a name ("contents")
    std::string Title; // the first <h1>, tags and entities resolved
    std::vector<std::string> Keywords;
    std::string Body; // the HTML of the topic
};

class THelpDocument {
public:
    // Cuts the text into topics; a document without a marker has none.
    static THelpDocument Parse(const std::string& html);

    const std::vector<THelpTopic>& Topics() const { return topics_; }
    const THelpTopic* Find(const std::string& id) const;
    // The whole page of one topic, head included.
    std::string Page(const THelpTopic& topic) const;

private:
    std::string head_;
    std::vector<THelpTopic> topics_;
};

// The id the contents page carries.
inline constexpr const char* kContentsTopic = "contents";

// Where the document of the help file name is looked for: the name itself (beside the
// program), then the installed data directory (../share/moj/ from the program's directory,
// under the help file's own file name). The first that can be read and holds a topic wins;
// nullopt for none.
std::optional<std::string> ReadHelpDocument(const std::string& helpFile);
