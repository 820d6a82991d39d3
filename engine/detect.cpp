#include "engine/detect.h"

#include "platform/utf8.h"
#include "vocabulary/byte_classes.h"

#include <algorithm>

namespace {

// Bit n set: byte n (00 to 1F) counts as binary. Clear for BEL BS TAB LF FF CR SO SI ^Z ESC.
constexpr uint32_t kBinaryControls = ~((1u << 0x07) | (1u << 0x08) | (1u << 0x09) | (1u << 0x0A) | (1u << 0x0C)
                                       | (1u << 0x0D) | (1u << 0x0E) | (1u << 0x0F) | (1u << 0x1A) | (1u << 0x1B));

// A scan over a block: Take yields the next byte or -1 at the end of the examined range.
class Scanner {
public:
    Scanner(const uint8_t* bytes, size_t count) : pos_(bytes), end_(bytes + count) {}
    int Take() { return pos_ < end_ ? *pos_++ : -1; }
    const uint8_t* Pos() const { return pos_; }
    size_t Left() const { return static_cast<size_t>(end_ - pos_); }

private:
    const uint8_t* pos_;
    const uint8_t* end_;
};

enum class EscapeResult { Jis, Reexamine, End };

// After an ESC: ESC $ B, ESC $ @ and ESC K mean JIS. Otherwise *next is the byte to
// re-examine.
EscapeResult ScanEscape(Scanner& scan, int* next)
{
    const int x = scan.Take();
    if (x < 0)
        return EscapeResult::End;
    if (x == 0x4B)
        return EscapeResult::Jis;
    if (x != 0x24) {
        *next = x;
        return EscapeResult::Reexamine;
    }
    const int y = scan.Take();
    if (y < 0)
        return EscapeResult::End;
    if (y == 0x42 || y == 0x40)
        return EscapeResult::Jis;
    *next = y;
    return EscapeResult::Reexamine;
}

} // namespace

namespace {

// The multi-byte sequences of a block, well-formed and not, up to one cut by the end.
struct Utf8Census {
    size_t WellFormed = 0;
    size_t IllFormed = 0; // bytes that begin no well-formed sequence
    bool Cut = false;
};

Utf8Census CountUtf8(const uint8_t* bytes, size_t count)
{
    Utf8Census census;
    size_t i = 0;
    while (i < count) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = moj::Utf8SequenceLength({reinterpret_cast<const char*>(bytes + i), count - i});
        if (length < 0) { // cut by the block's end, or by the file's
            census.Cut = true;
            break;
        }
        if (length == 0) {
            ++census.IllFormed;
            ++i;
            continue;
        }
        ++census.WellFormed;
        i += static_cast<size_t>(length);
    }
    return census;
}

// Well-formed throughout, with a multi-byte character or a character cut by a full block's end.
bool IsUtf8Text(const Utf8Census& census, size_t count)
{
    if (census.IllFormed != 0)
        return false;
    return census.Cut ? count == kFirstBlockSize : census.WellFormed > 0;
}

// UTF-8 text with a few ill-formed bytes in it (a stray byte, a line cut by an editor): read as
// Shift-JIS or EUC it would be rewritten as other characters. Text in those codes meets an
// ill-formed sequence every few characters, even where a pair happens to look like one.
bool IsMostlyUtf8(const Utf8Census& census)
{
    constexpr size_t kWellFormedPerIllFormed = 64;
    constexpr size_t kLeastWellFormed = 16;
    return census.WellFormed >= kLeastWellFormed && census.IllFormed * kWellFormedPerIllFormed <= census.WellFormed;
}

// Well-formed UTF-8 whose every character beyond ASCII is two bytes C2-DF A1-BF is EUC as
// well (年 is C7 AF, read as U+01EF) and Shift-JIS half-width katakana as well (ﾃｨ is C3 A8,
// read as è). A byte-order mark is no such character, so a marked text is UTF-8 alone. A
// final lead cut by the block's end counts as one more.
bool AlsoEucShaped(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] < 0x80)
            continue;
        if (!InRange(bytes[i], 0xC2, 0xDF) || (i + 1 < count && !InRange(bytes[i + 1], 0xA1, 0xBF)))
            return false;
        ++i;
    }
    return true;
}

} // namespace

TUnicodeForm DetectUnicode(const uint8_t* bytes, size_t count)
{
    if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return TUnicodeForm::Utf16;
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return TUnicodeForm::Utf8;
    const Utf8Census census = CountUtf8(bytes, count);
    return IsUtf8Text(census, count) || IsMostlyUtf8(census) ? TUnicodeForm::Utf8 : TUnicodeForm::None;
}

bool IsBinary(const uint8_t* bytes, size_t count)
{
    const size_t n = std::min(count, kBinaryTestLimit);
    size_t controls = 0;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] < 0x20 && (kBinaryControls >> bytes[i] & 1u) != 0)
            ++controls;
    return controls * 32 > n;
}

TNewlineCode DetectNewline(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == 0x0A)
            return nlLF;
        if (bytes[i] == 0x0D) {
            if (i + 1 == count)
                return nlNone;
            return bytes[i + 1] == 0x0A ? nlCRLF : nlCR;
        }
    }
    return nlNone;
}

TKanjiCode DetectKanjiCode(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return kcAscii;
    Scanner scan(bytes, count);
    bool ambiguousLead = false;
    bool kanaPair = false;
    int b = scan.Take();
    while (b >= 0) {
        int next = -2; // -2: take a fresh byte; otherwise re-examine this one
        if (b == 0x1B) {
            switch (ScanEscape(scan, &next)) {
            case EscapeResult::Jis: return kcJIS;
            case EscapeResult::End: next = -1; break;
            case EscapeResult::Reexamine: break;
            }
        } else if (b < 0x81 || b == 0xA0 || b == 0xFF) {
            // one-byte character: nothing to learn
        } else {
            const int x = scan.Take();
            if (x < 0)
                break;
            if (b == 0x8E) {
                if (InRange(x, 0xA0, 0xDF))
                    kanaPair = true;
                else if (InRange(x, 0x40, 0x7E) || InRange(x, 0x80, 0x9F) || InRange(x, 0xE0, 0xFC))
                    return kcShiftJIS;
                else
                    next = x;
            } else if (b <= 0x9F) { // 81 to 9F
                if (InRange(x, 0x40, 0xFC) && x != 0x7F)
                    return kcShiftJIS;
                next = x;
            } else if (b <= 0xDF || b >= 0xFD) { // A1 to DF, FD, FE
                if (InRange(x, 0xA1, 0xDF))
                    return ResolveKanaPair(scan.Pos(), scan.Left());
                if (InRange(x, 0xE0, 0xFE))
                    return kcEUC;
                next = x;
            } else { // E0 to FC
                if (InRange(x, 0x40, 0xA0) && x != 0x7F)
                    return kcShiftJIS;
                if (InRange(x, 0xA1, 0xFC))
                    ambiguousLead = true;
                else if (x == 0xFD || x == 0xFE)
                    return kcEUC;
                else
                    next = x;
            }
        }
        b = next == -2 ? scan.Take() : next;
    }
    if (ambiguousLead)
        return kcUnknown;
    return kanaPair ? kcShiftJIS : kcAscii;
}

TKanjiCode ResolveKanaPair(const uint8_t* bytes, size_t count)
{
    Scanner scan(bytes, std::min(count, kKanaLookAheadLimit));
    int b = scan.Take();
    while (b >= 0) {
        int next = -2;
        if (b == 0x1B) {
            switch (ScanEscape(scan, &next)) {
            case EscapeResult::Jis: return kcJIS;
            case EscapeResult::End: return kcEUC;
            case EscapeResult::Reexamine: break;
            }
        } else if (b < 0x81 || b == 0xA0) {
            // next byte
        } else if (b == 0x8E) {
            scan.Take(); // the byte after SS2 is not looked at
        } else if (b <= 0x9F) { // 81 to 9F
            const int x = scan.Take();
            if (x < 0)
                return kcEUC;
            if (InRange(x, 0x40, 0xFC) && x != 0x7F)
                return kcShiftJIS;
            next = x;
        } else if (b <= 0xDF) { // A1 to DF
            const int x = scan.Take();
            if (x < 0)
                return kcEUC;
            if (InRange(x, 0xE0, 0xFE))
                return kcEUC;
            next = x;
        } else { // E0 to FF
            return kcEUC;
        }
        b = next == -2 ? scan.Take() : next;
    }
    return kcEUC;
}

TClassification ClassifyFile(const uint8_t* block, size_t count, const TDetectSettings& settings)
{
    TClassification c;
    const bool automatic = settings.InputKanjiCode == 0;
    // Before the binary test: UTF-16 text is full of zero bytes, and would be copied as binary
    // into an output file.
    bool utf8 = settings.InputKanjiCode == kInputUTF8;
    if (automatic) {
        const TUnicodeForm form = DetectUnicode(block, count);
        if (form == TUnicodeForm::Utf16) {
            c.DetectedCode = kcUnknown;
            c.Reason = srUtf16;
            c.Icon = CantIdentFileImage;
            return c;
        }
        utf8 = form == TUnicodeForm::Utf8;
        // Read as UTF-8 such a text would be written as other characters into another code;
        // into UTF-8 its bytes stay as they are.
        if (utf8 && settings.OutputKanjiCode != ocUTF8 && AlsoEucShaped(block, count)) {
            c.DetectedCode = kcUnknown;
            c.Reason = srUtf8;
            c.Icon = CantIdentFileImage;
            return c;
        }
    }
    const bool binary = automatic && !utf8 && IsBinary(block, count);
    if (binary && !settings.OutputToFile) {
        c.DetectedCode = kcBinary;
        c.Reason = srBinary;
        c.Icon = BinaryFileImage;
        return c;
    }

    const TNewlineCode wanted = settings.OutputNewlineCode;
    if (settings.ForceNewlineConv) {
        c.NewlineMode = wanted;
    } else if (binary || wanted == nlNone) {
        c.NewlineMode = nlNone;
    } else {
        const TNewlineCode found = DetectNewline(block, count);
        c.NewlineMode = found == nlNone || found == wanted ? nlNone : wanted;
    }

    if (binary) {
        c.DetectedCode = kcBinary;
    } else if (utf8) {
        c.DetectedCode = kcUTF8;
    } else if (InRange(settings.InputKanjiCode, kcShiftJIS, kcJIS)) {
        c.DetectedCode = static_cast<TKanjiCode>(settings.InputKanjiCode);
    } else {
        c.DetectedCode = DetectKanjiCode(block, count);
        if (c.DetectedCode == kcUnknown && settings.OutputToFile)
            c.DetectedCode = kcShiftJIS;
    }

    const bool match = CodesMatch(c.DetectedCode, settings.OutputKanjiCode);
    if (c.DetectedCode != kcAscii && c.DetectedCode != kcUnknown && !match)
        return c;
    if (settings.OutputToFile || c.NewlineMode != nlNone)
        return c;

    if (automatic) {
        static constexpr TSkipReason kReasonOf[] = {srNone, srAlreadyShiftJIS, srAlreadyEUC, srAlreadyJIS, srNoKanji, srCannotIdentify, srBinary, srAlreadyUTF8};
        c.Reason = kReasonOf[c.DetectedCode];
        c.Icon = ImageOfKanjiCode(c.DetectedCode);
    } else if (settings.OutputKanjiCode != ocJIS) {
        c.Reason = srNothingToDo;
    }
    return c;
}
