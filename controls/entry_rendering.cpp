#include "controls/entry_rendering.h"

#include "controls/pictures.h"
#include "engine/outcome_text.h"
#include "platform/ui/display_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// The longest outcome text a row shows.
constexpr qsizetype kMaxOutcomeLength = 63;

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Wide and full-width characters: ideographs, kana, hangul, full-width forms, wide symbols.
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF01, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F265}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool IsWide(char32_t c)
{
    const auto* it = std::upper_bound(std::begin(kWide), std::end(kWide), c,
                                      [](char32_t v, const CodeRange& r) { return v < r.first; });
    return it != std::begin(kWide) && c <= std::prev(it)->last;
}

QString Blanks(int count)
{
    return QString(std::max(count, 0), QLatin1Char(' '));
}

QString OutcomeOf(const TMOJFile& entry, uint8_t listTag)
{
    return QString::fromStdString(OutcomeText(entry, listTag)).left(kMaxOutcomeLength);
}

// Pixels of a line from (x0, y0) to (x1, y1), the end point left out, as the platform's line
// drawing does; pixels outside the image are dropped.
void PlotLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour)
{
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (image.valid(x0, y0))
            image.setPixel(x0, y0, colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The name as the row shows it: decoded, bytes that are no UTF-8 as escapes.
QString ShownName(const TMOJFile& entry)
{
    return QString::fromStdString(moj::ui::DisplayText(entry.FileName));
}

} // namespace

int DisplayColumns(const QString& text)
{
    int columns = 0;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        columns += IsWide(c) ? 2 : 1;
    }
    return columns;
}

QString EntryRowText(const TMOJFile& entry, uint8_t listTag)
{
    const QString name = ShownName(entry);
    if (entry.State < fsAborted)
        return name;
    const int gap = std::max(kOutcomeColumn - DisplayColumns(name), kMinOutcomeGap);
    return name + Blanks(gap) + OutcomeOf(entry, listTag);
}

void DrawEntryRow(QPainter& dest, const TMOJFile& entry, uint8_t listTag, int itemHeight,
                  int textTopBase)
{
    const QImage& picture = KindPicture(entry.Icon);
    int pictureWidth = 16; // keeps the text column of a row whose picture is not set yet
    if (!picture.isNull()) {
        pictureWidth = picture.width();
        const QRgb transparent = picture.pixel(0, 0);
        const QRgb background = dest.brush().color().rgba();
        // The background takes the row's colour before any scaling, so that smooth edges
        // blend into the row and not into the olive.
        const auto onRow = [transparent, background](QImage image) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::replace(line, line + image.width(), transparent, background);
            }
            return image;
        };
        const qreal ratio = dest.device() != nullptr ? dest.device()->devicePixelRatioF() : 1.0;
        QImage shown = onRow(picture);
        if (ratio > 1) {
            const QImage& large = LargeKindPicture(entry.Icon);
            shown = PictureForRatio(shown, large.isNull() ? large : onRow(large), ratio);
        }
        dest.drawImage(QPoint(2, (itemHeight - picture.height()) / 2), shown);
    }

    const QFontMetricsF metrics(dest.font(), dest.device());
    const qreal left = pictureWidth + 6;
    const qreal baseline = textTopBase + metrics.ascent();
    const QString name = ShownName(entry);
    dest.drawText(QPointF(left, baseline), name);
    if (entry.State < fsAborted)
        return;
    // The outcome goes where the row text puts it, counted in the font's own columns: a
    // Japanese font draws some characters wide that a character table calls narrow.
    const qreal column = metrics.horizontalAdvance(QLatin1Char(' '));
    const int nameColumns =
        column > 0 ? static_cast<int>(std::ceil(metrics.horizontalAdvance(name) / column - 0.01)) : 0;
    const int outcomeColumn = std::max(kOutcomeColumn, nameColumns + kMinOutcomeGap);
    dest.drawText(QPointF(left + outcomeColumn * column, baseline), OutcomeOf(entry, listTag));
}

void DrawConvArrow(QPainter& dest, int width, int height, const QPalette& palette)
{
    const int s = 2 * height < width ? height : width / 2;
    if (s <= 0)
        return;
    // Drawn in the screen's pixels: the bitmap has the device pixel ratio of the box, its lines
    // are as thick as one logical pixel (rounded to whole screen pixels) and their ends scale.
    const qreal ratio = dest.device() != nullptr ? std::max<qreal>(dest.device()->devicePixelRatioF(), 1) : 1;
    const auto at = [ratio](int v) { return int(std::lround(v * ratio)); };
    const int thickness = std::max(1, int(std::lround(ratio)));
    QImage arrow(at(2 * s), at(s), QImage::Format_RGB32);
    arrow.fill(palette.color(QPalette::Window));
    const QRgb light = palette.color(QPalette::Light).rgb();
    const QRgb dark = palette.color(QPalette::Dark).rgb();
    const auto line = [&](int x0, int y0, int x1, int y1, QRgb colour) {
        for (int dy = 0; dy < thickness; ++dy)
            for (int dx = 0; dx < thickness; ++dx)
                PlotLine(arrow, at(x0) + dx, at(y0) + dy, at(x1) + dx, at(y1) + dy, colour);
    };
    line(0, 0, s - 1, s - 1, light);
    line(s, s - 1, 2 * s, -1, light);
    line(s - 1, s - 1, 2 * s - 2, 0, light);
    line(2 * s - 2, 0, -1, 0, dark);
    arrow.setDevicePixelRatio(ratio);
    dest.drawImage(QPoint(0, 0), arrow);
}
