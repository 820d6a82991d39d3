#pragma once

// The tool bar's speed buttons: picture buttons that can form groups of mutually exclusive
// buttons and show one picture of a strip for up, disabled, pressed and staying down.
//
// TSpeedButtonEx  can be made deaf to the mouse (MouseLocked) while hints keep working.
// TMOJSpeedButton also ignores presses while it is down, so clicking it fires nothing.
// TOFSpeedButton  also can suspend its painting (PaintLocked).

#include <QAbstractButton>
#include <QList>
#include <QPixmap>

class TSpeedButtonEx : public QAbstractButton {
    Q_OBJECT
public:
    // Pixels of this colour in a glyph strip show the button face.
    static constexpr QRgb TransparentColor = 0xFF808000; // olive

    explicit TSpeedButtonEx(QWidget* parent = nullptr);

    // Speed buttons of one parent with the same nonzero GroupIndex form a group: putting one
    // down raises the others. A button of group 0 is a plain button and never stays down.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index);
    // Whether the group may have all its buttons up; applies to the whole group.
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool allow);
    bool Down() const { return down_; }
    // Refused for a group-0 button, and for raising the down button of a group that may not
    // be all up.
    void SetDown(bool down);

    // NumGlyphs pictures of equal width side by side: up, disabled, pressed, down. A state
    // without a picture of its own shows the first (greyed when disabled).
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& strip);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count); // 1 to 4

    // While set, mouse presses, releases and double clicks are dropped: no pressed look, no
    // click, no mouse event. Moves, enter and leave still arrive, so hints still show.
    bool MouseLocked() const { return mouseLocked_; }
    void SetMouseLocked(bool locked) { mouseLocked_ = locked; }

    QSize sizeHint() const override;

signals:
    // Every press and release that reaches the button, any mouse button, before the button
    // acts on it: on release the button goes down and fires clicked() after mouseUp returns.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A release counts as a click from 0 to width - 1 across and from 0 to height down: the
    // row just below the button still counts.
    bool hitButton(const QPoint& pos) const override;

    // Frame and picture for the current state.
    void PaintFace(QPainter& painter);

private:
    QList<TSpeedButtonEx*> GroupPeers() const;
    QPixmap GlyphForState() const;
    QPixmap GlyphAtScreenRatio() const; // the strip at this screen's device pixel ratio

    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool down_ = false;
    bool mouseLocked_ = false;
    bool dragging_ = false; // the left button went down here and has not come up
    bool held_ = false;     // pressed look: dragging inside while not down
    int numGlyphs_ = 1;
    QPixmap glyph_;
    QImage largeGlyph_;              // the strip drawn at twice the size, if it has one
    mutable QPixmap glyphForRatio_;  // glyph_ made for the last screen ratio painted at
};

class TMOJSpeedButton : public TSpeedButtonEx {
    Q_OBJECT
public:
    using TSpeedButtonEx::TSpeedButtonEx;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TOFSpeedButton : public TMOJSpeedButton {
    Q_OBJECT
public:
    using TMOJSpeedButton::TMOJSpeedButton;

    // While set the button draws nothing new: its area keeps the pixels of its last paint.
    bool PaintLocked() const { return paintLocked_; }
    void SetPaintLocked(bool locked) { paintLocked_ = locked; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool paintLocked_ = false;
    QPixmap lastFrame_;
};
