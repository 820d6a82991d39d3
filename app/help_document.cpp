/*
 * Cuts one HTML text into help topics and finds the file that text comes from. Parse walks from
 * marker to marker, taking id and keywords from the marker and the title from the body's first
 * heading, and keeps the text before the first marker as the head. Page puts head and body
 * together again as a complete page. ReadHelpDocument runs Parse on each candidate only to see
 * whether it holds a topic, and returns the raw text for the caller to parse.
 */
#include "app/help_document.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr std::string_view kMarker = "<!-- topic ";

std::string Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The text of an HTML fragment: tags dropped, the few entities the document uses resolved,
// runs of white space folded to one blank.
std::string PlainText(std::string_view html)
{
    std::string text;
    bool inTag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            inTag = c != '>';
            continue;
        }
        if (c == '<') {
            inTag = true;
            continue;
        }
        // A resolved entity is not scanned again, so "&amp;lt;" gives the text "&lt;". An
        // ampersand that starts none of these entities is kept as it stands.
        if (c == '&') {
            static constexpr std::pair<std::string_view, char> kEntities[]
                = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
            bool resolved = false;
            for (const auto& [name, value] : kEntities) {
                if (html.substr(i, name.size()) == name) {
                    text += value;
                    // The loop's own ++i steps over the entity's last character.
                    i += name.size() - 1;
                    resolved = true;
                    break;
                }
            }
            if (resolved)
                continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            // A blank is added only after other text, so leading white space vanishes and "A \n B"
            // becomes "A B"; Trim removes a blank left at the end.
            if (!text.empty() && text.back() != ' ')
                text += ' ';
            continue;
        }
        text += c;
    }
    return Trim(text);
}

// An empty file gives an empty string, not nullopt; ReadHelpDocument turns it down because it
// holds no topic.
std::optional<std::string> ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

} // namespace

THelpDocument THelpDocument::Parse(const std::string& html)
{
    THelpDocument document;
    size_t at = html.find(kMarker);
    // Without a marker at is npos, so the whole text becomes the head and the loop is skipped.
    document.head_ = html.substr(0, at);
    while (at != std::string::npos) {
        // A marker that is never closed ends the cutting; the topics before it are kept.
        const size_t close = html.find("-->", at);
        if (close == std::string::npos)
            break;
        // For "<!-- topic 2400 | copy; paste -->" this is "2400 | copy; paste ", which gives the
        // id "2400" and the keywords "copy" and "paste". Without a bar the whole marker is the id.
        const std::string_view marker = std::string_view(html).substr(at + kMarker.size(), close - at - kMarker.size());
        const size_t bar = marker.find('|');
        THelpTopic topic;
        topic.Id = Trim(marker.substr(0, bar));
        if (bar != std::string_view::npos) {
            std::string_view keywords = marker.substr(bar + 1);
            for (;;) {
                const size_t semicolon = keywords.find(';');
                std::string keyword = Trim(keywords.substr(0, semicolon));
                if (!keyword.empty())
                    topic.Keywords.push_back(std::move(keyword));
                if (semicolon == std::string_view::npos)
                    break;
                keywords.remove_prefix(semicolon + 1);
            }
        }
        const size_t bodyStart = close + 3;
        size_t next = html.find(kMarker, bodyStart);
        // Only the last topic looks for "</body>". When that is missing, find returns npos, the
        // largest size_t, and min picks the end of the text.
        const size_t bodyEnd = next != std::string::npos ? next : std::min(html.find("</body>", bodyStart), html.size());
        topic.Body = html.substr(bodyStart, bodyEnd - bodyStart);
        if (const size_t h1 = topic.Body.find("<h1"); h1 != std::string::npos) {
            // The opening tag is searched up to its '>' so that a heading with attributes works
            // too. The title stays empty when the heading is not closed.
            const size_t open = topic.Body.find('>', h1);
            const size_t end = topic.Body.find("</h1>", h1);
            if (open != std::string::npos && end != std::string::npos && open < end)
                topic.Title = PlainText(std::string_view(topic.Body).substr(open + 1, end - open - 1));
        }
        // A marker without an id yields no topic, but its body is still skipped.
        if (!topic.Id.empty())
            document.topics_.push_back(std::move(topic));
        at = next;
    }
    return document;
}

// The first topic wins when an id occurs twice. The pointer leads into topics_, so it holds only
// until the document is replaced or destroyed.
const THelpTopic* THelpDocument::Find(const std::string& id) const
{
    for (const THelpTopic& topic : topics_)
        if (topic.Id == id)
            return &topic;
    return nullptr;
}

std::string THelpDocument::Page(const THelpTopic& topic) const
{
    // The body stops before "</body>", so the page has to be closed here.
    return head_ + topic.Body + "</body></html>\n";
}

std::optional<std::string> ReadHelpDocument(const std::string& helpFile)
{
    if (helpFile.empty())
        return std::nullopt;
    // A file of that name that holds no topic (a WinHelp file of an old install, an empty
    // file) is not the help document: the next place is looked at.
    const auto document = [](const std::string& path) -> std::optional<std::string> {
        std::optional<std::string> text = ReadWhole(path);
        if (text && THelpDocument::Parse(*text).Topics().empty())
            return std::nullopt;
        return text;
    };
    if (std::optional<std::string> beside = document(helpFile))
        return beside;
    const size_t slash = helpFile.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string dir = helpFile.substr(0, slash);
    const std::string name = helpFile.substr(slash + 1);
    const size_t parent = dir.rfind('/');
    // For "/usr/bin/moj.HLP" dir is "/usr/bin" and prefix "/usr", so the second place is
    // "/usr/share/moj/moj.HLP".
    const std::string prefix = parent == std::string::npos ? std::string() : dir.substr(0, parent);
    return document(prefix + "/share/moj/" + name);
}
