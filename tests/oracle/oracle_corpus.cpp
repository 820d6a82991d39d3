/*
 * Locates the corpus through the environment, words the message for when it is absent, and
 * compares or splits texts byte by byte. CompleteCorpusDir returns the same empty string for an
 * unset variable and an incomplete directory, so MissingCorpusMessage reads the variable again to
 * tell them apart. No state is kept between calls.
 */
#include "oracle/oracle_corpus.h"

#include "support/engine_harness.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace moj::test {

namespace {
const char* const kCorpusFiles[] = {"sjis.txt", "euc.txt", "jis.txt", "utf8.txt", "utf16.txt"};
}

// Only the exact value "true" counts; CI=1 reads as not under CI.
bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

std::string CompleteCorpusDir()
{
    const char* env = std::getenv("MOJ_ORACLE_CORPUS");
    const std::string dir = env && *env ? env : "";
    if (dir.empty())
        return dir;
    std::error_code error;
    for (const char* name : kCorpusFiles) {
        // On failure file_size returns the largest uintmax_t, not 0, so a missing file is caught
        // by `error`, which the call sets before it is tested.
        if (std::filesystem::file_size(dir + "/" + name, error) == 0 || error)
            return {};
    }
    return dir;
}

std::string MissingCorpusMessage()
{
    const char* env = std::getenv("MOJ_ORACLE_CORPUS");
    const std::string where = env && *env ? "no complete corpus in MOJ_ORACLE_CORPUS=" + std::string(env)
                                          : std::string("MOJ_ORACLE_CORPUS is not set");
    return "oracle corpus missing: " + where
        + "; make it with tests/oracle/make_corpus.sh DIR (needs manpages-ja, nkf, iconv, perl) and set "
          "MOJ_ORACLE_CORPUS=DIR, or run these tests through ctest, whose oracle_corpus fixture makes it";
}

::testing::AssertionResult SameBytes(const std::string& got, const std::string& want)
{
    const size_t common = std::min(got.size(), want.size());
    // mismatch is bounded by want's range alone, hence the cut to the shorter length; `at ==
    // common` means one text is a prefix of the other.
    const size_t at = std::mismatch(want.begin(), want.begin() + common, got.begin()).first - want.begin();
    if (at == common && got.size() == want.size())
        return ::testing::AssertionSuccess();
    const size_t line = 1 + std::count(want.begin(), want.begin() + at, '\n');
    // A difference at 20 gives from = 4: 16 bytes of context, the bar, then up to 32 bytes.
    const size_t from = at < 16 ? 0 : at - 16;
    auto around = [&](const std::string& bytes) {
        if (from >= bytes.size())
            return std::string("(ends before)");
        const std::string_view all(bytes);
        return ToHex(all.substr(from, at - from)) + " | " + ToHex(all.substr(std::min(at, bytes.size()), 32));
    };
    return ::testing::AssertionFailure()
        << "first difference at offset " << at << " (line " << line << " of the expected text); sizes: got "
        << got.size() << ", expected " << want.size() << "\n  got:      " << around(got)
        << "\n  expected: " << around(want) << "\n  (hex from offset " << from << ", '|' marks " << at << ")";
}

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Without an LF, npos is capped to the last index: "ab\ncd" gives "ab\n", then "cd". The
        // loop condition keeps size() - 1 from wrapping.
        const size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

} // namespace moj::test
