/*
 * Builds the text of a list row from the small numbers an entry stores. OutcomeText picks the
 * wording by list and state, and for input entries draws on ConversionLabel or ReasonText. Numbers
 * without a text give an empty string instead of an error.
 */
#include "engine/outcome_text.h"

namespace {
const char* CodeName(unsigned code)
{
    switch (code) {
    case ocShiftJIS: return "Shift-JIS";
    case ocEUC: return "EUC";
    case ocJIS: return "JIS";
    case ocUTF8: return "UTF-8";
    default: return "";
    }
}
} // namespace

std::string ConversionLabel(uint8_t conversion)
{
    const unsigned detected = DetectedCodeOf(conversion);
    const unsigned written = WrittenCodeOf(conversion);
    switch (detected) {
    case kcShiftJIS:
    case kcEUC:
    case kcJIS:
    case kcUTF8: {
        // Detected and written codes are numbered by different enumerations, so the detected one
        // is translated before the two are compared. EUC written as EUC gives "EUC"; EUC written
        // as Shift-JIS gives "EUC to Shift-JIS".
        const TOutputCode same = OutputCodeOf(static_cast<TKanjiCode>(detected));
        std::string label = CodeName(same);
        if (written <= ocUTF8 && written != same)
            label += std::string(" to ") + CodeName(written);
        return label;
    }
    case kcAscii: return "Ascii";
    case kcUnknown: return "Unknown";
    case kcBinary: return "Binary";
    default: return "";
    }
}

std::string ReasonText(uint8_t reason)
{
    // Indexed by the reason's number, so the order is fixed: the empty text at 13 holds srNone's
    // place, and without it each later reason would show its neighbour's text.
    static const char* const kTexts[] = {
        "File not found.",
        "Is not a file.",
        "Is not a file.",
        "File is read only.",
        "File is empty.",
        "File access denied. Maybe file is being used.",
        "May be binary file.",
        "Shift-JIS code already exists.",
        "EUC already exists.",
        "JIS code already exists.",
        "No KANJI code exists.",
        "Cannot identify KANJI code.",
        "Nothing to do.",
        "", // srNone
        "May be UTF-8 file.",
        "May be UTF-16 file.",
        "User-defined character exists.",
        "UTF-8 code already exists.",
        "Unconvertible character exists.",
        "Invalid UTF-8 sequence exists.",
    };
    return reason < std::size(kTexts) ? kTexts[reason] : "";
}

std::string OutcomeText(const TMOJFile& entry, uint8_t listTag)
{
    if (listTag == ltInputList) {
        switch (entry.State) {
        case fsAborted: return "Aborted.";
        case fsConverted: {
            std::string text = "Converted: " + ConversionLabel(entry.Conversion);
            if (entry.Replaced > 0)
                text += " (" + std::to_string(entry.Replaced) + " replaced)";
            return text;
        }
        case fsSkipped: return "Skipped:   " + ReasonText(entry.Reason);
        default: return "";
        }
    }
    // An output entry's Conversion is read as a plain output code, not as the detected and written
    // pair of an input entry.
    if (listTag == ltOutputList && entry.State == fsConverted)
        return std::string("Output:    ") + CodeName(entry.Conversion);
    return "";
}
