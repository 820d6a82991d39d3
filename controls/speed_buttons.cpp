/*
 * Keeps the state of picture buttons, turns mouse events into that state and paints it. A left
 * press sets dragging_ and the pressed look held_, moves update held_, and a release may toggle
 * down_ through SetDown before clicked is emitted. The base class's press handling is bypassed, so
 * these flags alone decide the look. Painting draws the panel through the style, then the strip
 * cell that GlyphForState picks. The subclasses filter presses on a down button and replay a
 * stored frame while painting is locked.
 */
#include "controls/speed_buttons.h"

#include "controls/pictures.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

TSpeedButtonEx::TSpeedButtonEx(QWidget* parent) : QAbstractButton(parent)
{
    // A tool-bar button never takes the focus from the lists.
    setFocusPolicy(Qt::NoFocus);
}

// Looks only at direct children of the same parent and leaves out the button itself; the list is
// empty for group 0 or without a parent.
QList<TSpeedButtonEx*> TSpeedButtonEx::GroupPeers() const
{
    QList<TSpeedButtonEx*> peers;
    if (groupIndex_ == 0 || parentWidget() == nullptr)
        return peers;
    for (TSpeedButtonEx* button : parentWidget()->findChildren<TSpeedButtonEx*>(Qt::FindDirectChildrenOnly)) {
        if (button != this && button->groupIndex_ == groupIndex_)
            peers.append(button);
    }
    return peers;
}

// A button moved to group 0 comes up, and one that is down when it joins a group raises the
// others, so the group keeps a single down button.
void TSpeedButtonEx::SetGroupIndex(int index)
{
    if (index == groupIndex_)
        return;
    groupIndex_ = index;
    if (groupIndex_ == 0) {
        down_ = false;
    } else if (down_) {
        // Peers are raised by writing down_ directly, because SetDown would refuse while the group
        // may not be all up.
        for (TSpeedButtonEx* peer : GroupPeers()) {
            if (peer->down_) {
                peer->down_ = false;
                peer->update();
            }
        }
    }
    update();
}

// The flag is stored in each button, so it is copied to the peers to make any of them answer alike
// in SetDown.
void TSpeedButtonEx::SetAllowAllUp(bool allow)
{
    allowAllUp_ = allow;
    for (TSpeedButtonEx* peer : GroupPeers())
        peer->allowAllUp_ = allow;
}

void TSpeedButtonEx::SetDown(bool down)
{
    // For a plain button a request to go down becomes a request to stay up, which the next test
    // ends.
    if (groupIndex_ == 0)
        down = false;
    if (down == down_)
        return;
    // The states differ here, so a button that is down is being asked to come up.
    if (down_ && !allowAllUp_)
        return;
    down_ = down;
    if (down_) {
        // held_ means pressed while not down, so it ends once the button is down.
        held_ = false;
        for (TSpeedButtonEx* peer : GroupPeers()) {
            if (peer->down_) {
                peer->down_ = false;
                peer->update();
            }
        }
    }
    update();
}

namespace {

// Works on its own copy, in ARGB32 so that each pixel is one QRgb. Only exact opaque olive turns
// transparent; neighbouring shades stay.
QImage WithoutFace(QImage image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::replace(line, line + image.width(), TSpeedButtonEx::TransparentColor, QRgb(0));
    }
    return image;
}

} // namespace

void TSpeedButtonEx::SetGlyph(const QPixmap& strip)
{
    glyph_ = QPixmap::fromImage(WithoutFace(strip.toImage()));
    // A strip loaded from the pictures has a drawing of twice the size for sharper screens.
    const QImage large = LargePictureImage(strip);
    // The lookup above needs the caller's strip: glyph_ is a new pixmap with another cache key,
    // which PicturePixmap never recorded.
    largeGlyph_ = large.isNull() ? QImage() : WithoutFace(large);
    // Drops the scaled copy of the former strip; the next paint makes a new one if the ratio needs
    // it.
    glyphForRatio_ = QPixmap();
    updateGeometry();
    update();
}

// At ratio 1 or below this is glyph_ itself. Above that the scaled strip is kept and reused while
// its ratio equals the screen's.
QPixmap TSpeedButtonEx::GlyphAtScreenRatio() const
{
    const qreal ratio = devicePixelRatioF();
    if (ratio <= 1 || glyph_.isNull())
        return glyph_;
    if (glyphForRatio_.isNull() || glyphForRatio_.devicePixelRatio() != ratio)
        glyphForRatio_ = QPixmap::fromImage(PictureForRatio(glyph_.toImage(), largeGlyph_, ratio));
    return glyphForRatio_;
}

void TSpeedButtonEx::SetNumGlyphs(int count)
{
    // At least 1, because cell widths are found by dividing by this number.
    numGlyphs_ = std::clamp(count, 1, 4);
    updateGeometry();
    update();
}

QSize TSpeedButtonEx::sizeHint() const
{
    // A strip 96 wide with 4 pictures has cells of 24 and asks for a width of 30; a cell of 16
    // would give 22, so the minimum of 25 applies.
    const int cell = glyph_.isNull() ? 16 : glyph_.width() / numGlyphs_;
    const int height = glyph_.isNull() ? 16 : glyph_.height();
    return {std::max(25, cell + 6), std::max(25, height + 6)};
}

bool TSpeedButtonEx::hitButton(const QPoint& pos) const
{
    return pos.x() >= 0 && pos.x() < width() && pos.y() >= 0 && pos.y() <= height();
}

// The lock acts before the event reaches any handler, subclass handlers included. Accepting the
// event also keeps it from passing on to the parent widget.
bool TSpeedButtonEx::event(QEvent* event)
{
    if (mouseLocked_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QAbstractButton::event(event);
}

void TSpeedButtonEx::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // A slot of mouseDown may delete the button, so self is tested before any member is touched.
    QPointer<TSpeedButtonEx> self(this);
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
    if (!self || event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    // A button that is already down keeps its down look during the press, yet dragging_ is set so
    // that its release still counts.
    if (!down_) {
        held_ = true;
        update();
    }
}

void TSpeedButtonEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first.
    TSpeedButtonEx::mousePressEvent(event);
}

void TSpeedButtonEx::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!dragging_)
        return;
    // The pressed look goes when the pointer leaves the button and returns when it comes back, as
    // long as the drag lasts.
    const bool held = !down_ && hitButton(event->position().toPoint());
    if (held != held_) {
        held_ = held;
        update();
    }
}

// Emits mouseUp first, then settles the state, and emits clicked last. No member is used after
// clicked, so its slot may delete the button.
void TSpeedButtonEx::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    QPointer<TSpeedButtonEx> self(this);
    emit mouseUp(event->button(), event->modifiers(), pos);
    if (!self || event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    held_ = false;
    const bool hit = hitButton(pos);
    if (hit && groupIndex_ != 0)
        SetDown(!down_); // refused for the down button of a group that may not be all up
    update();
    // Fires even when SetDown refused the change; the argument is the state after the release.
    if (hit)
        emit clicked(down_);
}

QPixmap TSpeedButtonEx::GlyphForState() const
{
    if (glyph_.isNull())
        return {};
    // Disabled wins over pressed, and pressed over down. With a strip of 96 device pixels and 4
    // pictures, a held button has index 2 and is cut from x = 48.
    const int index = !isEnabled() ? 1 : held_ ? 2 : down_ ? 3 : 0;
    // Cells are cut in the strip's own pixels; the copy keeps the strip's device pixel ratio.
    const QPixmap strip = GlyphAtScreenRatio();
    const int cell = strip.width() / numGlyphs_;
    const auto cut = [&strip, cell](int at) {
        QPixmap picture = strip.copy(at * cell, 0, cell, strip.height());
        picture.setDevicePixelRatio(strip.devicePixelRatio());
        return picture;
    };
    // A strip may hold fewer pictures than there are states: with 2, pressed and down fall back to
    // the first, while disabled has its own.
    if (index < numGlyphs_)
        return cut(index);
    const QPixmap first = cut(0);
    if (index != 1)
        return first;
    QStyleOption option;
    option.initFrom(this);
    // The strip has no disabled picture, so the style greys the first one.
    return style()->generatedIconPixmap(QIcon::Disabled, first, &option);
}

void TSpeedButtonEx::PaintFace(QPainter& painter)
{
    QStyleOptionButton option;
    option.initFrom(this);
    // The glyphs are drawn for a light face (black letters and outlines): under a dark palette
    // the face stays light, so that they stay readable.
    if (option.palette.color(QPalette::Button).lightness() < 128) {
        option.palette.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
        option.palette.setColor(QPalette::Light, Qt::white);
        option.palette.setColor(QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3));
        option.palette.setColor(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
        option.palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    }
    // Held and down share the sunken panel, but only a down button also gets State_On, so a style
    // can tell them apart.
    const bool sunken = held_ || down_;
    option.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
    if (down_)
        option.state |= QStyle::State_On;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);

    const QPixmap picture = GlyphForState();
    if (picture.isNull())
        return;
    // Centring uses logical pixels: a cell of 24 at ratio 1.5 counts as 16, which puts it at x = 4
    // in a button 25 wide.
    const QSize size = picture.deviceIndependentSize().toSize();
    QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2);
    // The picture moves with the sunken panel.
    if (sunken)
        at += QPoint(1, 1);
    painter.drawPixmap(at, picture);
}

void TSpeedButtonEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintFace(painter);
}

// Swallows the left press before mouseDown is emitted and before dragging_ is set, so the release
// that follows emits mouseUp but neither toggles the button nor emits clicked.
void TMOJSpeedButton::mousePressEvent(QMouseEvent* event)
{
    if (Down() && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    TSpeedButtonEx::mousePressEvent(event);
}

// The second press of a double click arrives here, often just after the first click put the button
// down. The base handler calls its own class's press code by name, passing over the override
// above, so the test is repeated.
void TMOJSpeedButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (Down() && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    TSpeedButtonEx::mouseDoubleClickEvent(event);
}

// Draws into a pixmap first, so that a later paint under the lock can show the same pixels
// whatever the state has become since.
void TOFSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (paintLocked_) {
        // Locked before its first paint, the button has no frame and draws nothing.
        if (!lastFrame_.isNull())
            painter.drawPixmap(0, 0, lastFrame_);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap frame(size() * ratio);
    // Set before painting, so that PaintFace can work in the widget's logical coordinates.
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    {
        // The block ends this painter before the frame is copied and drawn.
        QPainter framePainter(&frame);
        PaintFace(framePainter);
    }
    lastFrame_ = frame;
    painter.drawPixmap(0, 0, frame);
}
