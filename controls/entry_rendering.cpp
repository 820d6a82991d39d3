#include "controls/entry_rendering.h"

#include "controls/pictures.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

QString OutcomeOf(const TMOJFile& entry, uint8_t listTag)
{
    return QString::fromStdString(RowOutcome(entry, listTag));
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

} // namespace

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
    const QString name = QString::fromStdString(ShownName(entry));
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
