#include "controls/mojlistbox.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>

QColor TMOJListBox::NormalFontColor;
QColor TMOJListBox::NormalBrushColor;
TMOJListBox::TFontStyle TMOJListBox::NormalFontStyle;
std::array<QCursor, 3> TMOJListBox::ScreenCursors;

namespace {

// No row is lower than the 16-pixel pictures plus a pixel above and below.
constexpr int kMinItemHeight = 18;

// An off-screen image of `logical` pixels at the screen's resolution: drawing on it in logical
// coordinates comes out at device resolution, and it copies to the screen pixel for pixel.
QImage DeviceImage(QSize logical, qreal ratio)
{
    const QSize device(std::max(1, int(std::ceil(logical.width() * ratio))),
                       std::max(1, int(std::ceil(logical.height() * ratio))));
    QImage image(device, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

TMOJListBox::TFontStyle TMOJListBox::TFontStyle::Of(const QFont& font)
{
    return {font.bold(), font.italic(), font.underline(), font.strikeOut()};
}

void TMOJListBox::TFontStyle::ApplyTo(QFont& font) const
{
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
}

TMOJListBox::TMOJListBox(QWidget* parent) : QAbstractScrollArea(parent)
{
    // A one-pixel frame: a list that shows n whole rows is n rows plus 2 pixels high.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every pixel comes from the back buffer; nothing needs erasing first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);

    RegisterDragCursors(devicePixelRatioF());
    itemBitmap_ = DeviceImage(QSize(1, kMinItemHeight), devicePixelRatioF());
    NormalFontStyle = TFontStyle::Of(font());
    canvas_.Font = font();
    TakePaletteColours();

    list_.OnDrawItem = [this](const TOwnerDrawRequest& request) { DrawItem(request.Index, request); };
    list_.OnInvalidate = [this] { Invalidate(); };
    list_.OnTopIndexChanged = [this](int) { SyncScrollBar(); };
    list_.OnCountChanged = [this] { SyncScrollBar(); };

    FontChanged();
}

TMOJListBox::~TMOJListBox()
{
    delete focusTimer_;
    focusTimer_ = nullptr;
}

void TMOJListBox::RegisterDragCursors(qreal ratio)
{
    ScreenCursors[crFileDrag - 1] = DragCursor(crFileDrag, ratio);
    ScreenCursors[crMultiFileDrag - 1] = DragCursor(crMultiFileDrag, ratio);
    ScreenCursors[crCantDrop - 1] = DragCursor(crCantDrop, ratio);
}

const QCursor& TMOJListBox::ScreenCursor(TDragCursor which)
{
    return ScreenCursors[std::clamp(int(which), 1, 3) - 1];
}

// ---- Items and inherited operations ----------------------------------------------------------

void TMOJListBox::SetItemIndex(int index)
{
    list_.SetCaretIndex(index);
}

void TMOJListBox::SetSelected(int index, bool select)
{
    if (!list_.SetSel(select, index))
        throw EListError(index);
}

void TMOJListBox::Invalidate()
{
    invalid_ = QRegion(viewport()->rect());
    eraseInvalid_ = true;
    viewport()->update();
}

void TMOJListBox::Repaint()
{
    Invalidate();
    UpdateWindow();
}

// ---- Geometry and font ------------------------------------------------------------------------

void TMOJListBox::SetIntegralHeight(bool whole)
{
    if (whole == integralHeight_)
        return;
    integralHeight_ = whole;
    // Turned off, the list keeps the height it has; turned on, it gives up a part row at once.
    UpdateGeometry();
}

void TMOJListBox::SnapToWholeRows()
{
    if (!integralHeight_)
        return;
    // The contents rectangle follows the geometry at once, also while the viewport still has
    // its old size (a hidden list gets its resize event only when shown).
    const int client = contentsRect().height();
    const int h = ItemHeight();
    const int part = client % h;
    if (client > h && part != 0)
        resize(width(), height() - part);
}

void TMOJListBox::UpdateGeometry()
{
    // A shown list gets the resize event of a snap at once and comes back here; a hidden one
    // gets it when shown, and meanwhile counts its rows by the height it will have.
    SnapToWholeRows();
    const QSize client = viewport()->size();
    list_.SetClientSize(client.width(), client.height());
    list_.SetRows(height() / ItemHeight());
    if (backBuffer_.deviceIndependentSize().toSize() != client
        || backBuffer_.devicePixelRatio() != devicePixelRatioF())
        RemakeBackBuffer();
    if (height() != 0 && ItemBitmapSize().height() != ItemHeight())
        itemBitmap_ = DeviceImage(QSize(ItemBitmapSize().width(), ItemHeight()), devicePixelRatioF());
    SyncScrollBar();
}

QSize TMOJListBox::ItemBitmapSize() const
{
    return itemBitmap_.deviceIndependentSize().toSize();
}

void TMOJListBox::RemakeBackBuffer()
{
    // Made again at the new size or screen resolution; its rows are all drawn again.
    const qreal ratio = devicePixelRatioF();
    backBuffer_ = DeviceImage(viewport()->size(), ratio);
    backBuffer_.fill(palette().color(QPalette::Active, QPalette::Base));
    if (itemBitmap_.devicePixelRatio() != ratio)
        itemBitmap_ = DeviceImage(ItemBitmapSize(), ratio);
    unshown_ = QRegion();
    Invalidate();
}

void TMOJListBox::TakePaletteColours()
{
    // Drawing restores the palette's colours, whatever palette or style sheet is in force now.
    NormalFontColor = palette().color(QPalette::Active, QPalette::Text);
    NormalBrushColor = palette().color(QPalette::Active, QPalette::Base);
    canvas_.FontColor = NormalFontColor;
    canvas_.BrushColor = NormalBrushColor;
}

void TMOJListBox::SyncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, list_.MaxTopIndex());
    bar->setPageStep(std::max(Rows(), 1));
    bar->setSingleStep(1);
    bar->setValue(TopIndex());
}

void TMOJListBox::scrollContentsBy(int, int)
{
    // The scroll bar moved (dragged, clicked or wheeled): the list box scrolls with it.
    if (verticalScrollBar()->value() != TopIndex())
        list_.SetTopIndex(verticalScrollBar()->value());
}

void TMOJListBox::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateGeometry();
}

void TMOJListBox::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    UpdateGeometry();
    Invalidate();
}

void TMOJListBox::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FontChanged();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        TakePaletteColours();
        Invalidate();
    }
}

bool TMOJListBox::event(QEvent* event)
{
    const bool result = QAbstractScrollArea::event(event);
    switch (event->type()) {
    case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange:
#endif
        // Another screen, another resolution: the back buffer follows it.
        if (backBuffer_.devicePixelRatio() != devicePixelRatioF())
            RemakeBackBuffer();
        break;
    case QEvent::Polish:
        TakePaletteColours();
        break;
    default:
        break;
    }
    return result;
}

void TMOJListBox::FontChanged()
{
    canvas_.Font = font();
    NormalFontStyle = TFontStyle::Of(font());

    // The name this host matched, not the one asked for: a missing FixedSys is some other font.
    const QFontInfo info(font());
    const int tmHeight = QFontMetrics(font()).height();
    int h;
    textTopBase_ = 0;
    if (info.family() == QLatin1String("FixedSys")) {
        h = tmHeight;
        if (h > kMinItemHeight)
            textTopBase_ += 1;
    } else {
        const int pixels = info.pixelSize();
        h = pixels + 2;
        textTopBase_ = (pixels - tmHeight) / 2;
    }
    if (h < kMinItemHeight) {
        textTopBase_ += (kMinItemHeight - h) / 2;
        h = kMinItemHeight;
    }

    itemBitmap_ = DeviceImage(QSize(ItemBitmapSize().width(), h), devicePixelRatioF());
    list_.SetItemHeight(h);
    UpdateGeometry();
    if (OnFontChanged)
        OnFontChanged(this);
    if (hasFocus_ && Count() > 0) {
        const int caret = ItemIndex();
        list_.SetSel(list_.GetSel(caret), caret);
        if (OnChange)
            OnChange(this, caret);
    }
    if (isVisible())
        Invalidate();
}

// ---- Painting ---------------------------------------------------------------------------------

void TMOJListBox::ShowArea(const QRect& area)
{
    const QRect shown = area & QRect(QPoint(0, 0), backBuffer_.deviceIndependentSize().toSize());
    if (shown.isEmpty())
        return;
    unshown_ += shown;
    if (!inPaintEvent_)
        viewport()->update(shown);
}

void TMOJListBox::PaintItem(int Index, const QRect& ItemRect, uint8_t Flags)
{
    TCanvas& c = canvas_;
    if (Flags & dfSelected) {
        c.FontColor = palette().color(QPalette::Active, QPalette::HighlightedText);
        c.BrushColor = palette().color(QPalette::Active, QPalette::Highlight);
    }
    const TMOJFile* entry = list_.Object(Index);
    if (entry != nullptr && entry->State == fsConverting)
        c.Font.setBold(true);
    const int w = ItemRect.width();
    if (ItemBitmapSize().width() != w || itemBitmap_.devicePixelRatio() != backBuffer_.devicePixelRatio())
        itemBitmap_ = DeviceImage(QSize(std::max(w, 1), ItemBitmapSize().height()), backBuffer_.devicePixelRatio());
    const QRect r(0, 0, w, ItemBitmapSize().height());
    {
        QPainter p(&itemBitmap_);
        p.setFont(c.Font);
        p.setPen(c.FontColor);
        p.setBrush(c.BrushColor);
        p.fillRect(r, c.BrushColor);
        if (OnSmartDrawItem)
            OnSmartDrawItem(this, Index, p, r, Flags);
        else
            p.drawText(2, textTopBase_ + QFontMetrics(c.Font).ascent(),
                       QString::fromStdString(list_.Text(Index)));
    }
    c.FontColor = NormalFontColor;
    NormalFontStyle.ApplyTo(c.Font);
    c.BrushColor = NormalBrushColor;
    if (Flags & dfFocusRect)
        DrawFocusRect(itemBitmap_, QRect(0, 0, w, ItemRect.height()));

    {
        QPainter screen(&backBuffer_);
        screen.drawImage(ItemRect.topLeft(), itemBitmap_);
    }
    ShowArea(QRect(ItemRect.topLeft(), ItemBitmapSize()));
    emit itemPainted(Index, Flags);
}

void TMOJListBox::DrawFocusRect(QImage& image, const QRect& rect)
{
    // The dotted rectangle of the platform: every other pixel of the outline inverted, on the
    // grid that x + y even picks, so drawing it twice takes it away again. The pixels are the
    // screen's: a one-pixel line at any resolution.
    const qreal ratio = image.devicePixelRatio();
    const QRect device(QPoint(int(std::floor(rect.left() * ratio)), int(std::floor(rect.top() * ratio))),
                       QSize(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio))));
    const QRect r = device & image.rect();
    if (r.isEmpty())
        return;
    auto invert = [&image](int x, int y) {
        if ((x + y) % 2 == 0)
            image.setPixel(x, y, image.pixel(x, y) ^ 0x00FFFFFFu);
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        invert(x, r.top());
        if (r.bottom() != r.top())
            invert(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        invert(r.left(), y);
        if (r.right() != r.left())
            invert(r.right(), y);
    }
}

void TMOJListBox::PaintPending()
{
    if (invalid_.isEmpty())
        return;
    const QRect rc = invalid_.boundingRect() & QRect(QPoint(0, 0), backBuffer_.deviceIndependentSize().toSize());
    const bool erase = eraseInvalid_;
    invalid_ = QRegion();
    eraseInvalid_ = false;
    if (rc.isEmpty())
        return;
    const QColor window = palette().color(QPalette::Active, QPalette::Base);
    if (Count() == 0) {
        // The plain list box: nothing but its background.
        QPainter(&backBuffer_).fillRect(rc, window);
        ShowArea(rc);
        return;
    }
    if (erase) {
        if (skipErase_) {
            skipErase_ = false;
        } else {
            QPainter(&backBuffer_).fillRect(rc, window);
            ShowArea(rc);
        }
    }
    if (skipPaint_) {
        skipPaint_ = false;
        return;
    }
    const int h = ItemHeight();
    const int first = rc.top() / h;
    const int last = (rc.top() + rc.height() - 1) / h;
    for (int row = first; row <= last; ++row) {
        const int index = TopIndex() + row;
        if (hasFocus_ && index == ItemIndex())
            DrawFocusEntry(index);
        else
            DrawEntryState(index);
    }
}

void TMOJListBox::UpdateWindow()
{
    PaintPending();
    // Show what was drawn now, as drawing straight to the screen would.
    if (!unshown_.isEmpty() && viewport()->isVisible())
        viewport()->repaint(unshown_);
}

void TMOJListBox::paintEvent(QPaintEvent* event)
{
    inPaintEvent_ = true;
    if (backBuffer_.devicePixelRatio() != devicePixelRatioF())
        RemakeBackBuffer();
    PaintPending();
    inPaintEvent_ = false;
    QPainter p(viewport());
    // The buffer has the screen's resolution: clipped, it is copied pixel for pixel.
    p.setClipRegion(event->region());
    p.drawImage(QPoint(0, 0), backBuffer_);
    unshown_ -= event->region();
    if (!unshown_.isEmpty())
        viewport()->update(unshown_);
}

void TMOJListBox::DrawEntry(int Index, uint8_t Flags)
{
    if (!list_.FullyVisible(Index))
        return;
    const TListRect r = list_.ItemRect(Index);
    PaintItem(Index, QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), Flags);
}

void TMOJListBox::DrawEntryState(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    DrawEntry(Index, uint8_t((list_.GetSel(Index) ? dfSelected : 0) | (drawFocus_ ? dfFocusRect : 0)));
}

void TMOJListBox::DrawFocusEntry(int Index)
{
    drawFocus_ = !noFocusRect_;
    DrawEntryState(Index);
    drawFocus_ = false;
}

void TMOJListBox::DrawSelected(int Index)
{
    if (Index >= 0 && Index < Count())
        DrawEntry(Index, dfSelected);
}

void TMOJListBox::DrawUnselected(int Index)
{
    if (Index >= 0 && Index < Count())
        DrawEntry(Index, 0);
}

void TMOJListBox::RedrawItem(int Index, bool Focus)
{
    if (Index < 0 || Index >= Count())
        return;
    DrawEntry(Index, uint8_t((list_.GetSel(Index) ? dfSelected : 0) | (Focus ? dfFocusRect : 0)));
    if (!list_.FullyVisible(Index)) {
        UpdateWindow();
        SetTopIndex(Index);
    }
    UpdateWindow();
}

// ---- Focus redraw schedule ----------------------------------------------------------------------

void TMOJListBox::DrawItem(int Index, const TOwnerDrawRequest&)
{
    if (addMode_) {
        DrawEntryState(Index);
        // Qt's flash time is a whole on-and-off cycle; the caret blink time is one phase.
        const int blink = QGuiApplication::styleHints()->cursorFlashTime() / 2;
        focusCountdown_ = uint16_t(blink / std::max<int>(updateFocusPause_, 1) + 2);
    } else {
        focusCountdown_ = 2;
    }
    focusRedrawsLeft_ = updateFocusRedrawLimit_;
    focusInterval_ = updateFocusRedrawInterval_;
    if (focusTimer_ == nullptr) {
        focusTimer_ = new QTimer(this);
        focusTimer_->setSingleShot(true);
        connect(focusTimer_, &QTimer::timeout, this, &TMOJListBox::FocusTimerFired);
    }
    ArmFocusTimer();
}

void TMOJListBox::FocusTick()
{
    if (updating_ || focusCountdown_ == 0)
        return;
    --focusCountdown_;
    if (focusCountdown_ > 0 || focusRedrawsLeft_ == 0)
        return;
    DrawFocusEntry(ItemIndex());
    focusInterval_ = uint8_t(focusInterval_ * updateFocusRedrawRatio_);
    focusCountdown_ = focusInterval_;
    if (--focusRedrawsLeft_ == 0 && focusTimer_ != nullptr) {
        // Called from the timer's own signal: let the event loop delete it.
        focusTimer_->stop();
        focusTimer_->deleteLater();
        focusTimer_ = nullptr;
    }
}

// The ticks on which nothing is drawn are not waited for one by one: the timer sleeps until
// the tick that draws and makes up the ticks in between, so an idle list does not wake every
// pause for seconds after each request.
void TMOJListBox::ArmFocusTimer()
{
    if (focusTimer_ == nullptr)
        return;
    if (focusCountdown_ > 0 && focusRedrawsLeft_ > 0)
        focusTimer_->start(int(focusCountdown_) * std::max<int>(updateFocusPause_, 1));
    else
        focusTimer_->stop(); // nothing left to draw: the timer stays, asleep, until the focus goes
}

void TMOJListBox::FocusTimerFired()
{
    for (int due = focusCountdown_; due > 0 && focusTimer_ != nullptr && !updating_; --due)
        FocusTick();
    ArmFocusTimer();
}

void TMOJListBox::FreeFocusTimer()
{
    delete focusTimer_;
    focusTimer_ = nullptr;
}

// ---- Focus ---------------------------------------------------------------------------------------

void TMOJListBox::SetFocus()
{
    QWidget* form = window();
    if (form != this) {
        QWidget* active = form->focusWidget();
        if (active != nullptr && active != this)
            setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

void TMOJListBox::HandleSetFocus()
{
    list_.SetFocused(true);
    hasFocus_ = true;
}

void TMOJListBox::HandleKillFocus()
{
    list_.SetFocused(false);
    // A press whose focus went to another window ends here, without a drop. (A running drag
    // ends by itself, when its target has answered.)
    if (captured_ && !dragging_)
        EndCapture();
    addMode_ = false;
    FreeFocusTimer();
    DrawEntryState(ItemIndex());
    hasFocus_ = false;
}

void TMOJListBox::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    HandleSetFocus();
}

void TMOJListBox::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // A popup menu or the menu bar only borrows the keys, and the focus comes back to the list
    // when it closes: no loss of focus, so add mode and the focus redraws go on. Another window
    // being activated does take the focus away.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
        return;
    HandleKillFocus();
}

void TMOJListBox::LeaveAddMode()
{
    if (!addMode_)
        return;
    addMode_ = false;
    HandleKillFocus();
    HandleSetFocus();
}

// ---- Mouse and keys ------------------------------------------------------------------------------

namespace {

// The keys the list acts on when pressed without Alt.
bool IsListKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F1:
    case Qt::Key_F8: return true;
    default: return false;
    }
}

} // namespace

uint16_t TMOJListBox::KeyFlags(Qt::KeyboardModifiers modifiers) const
{
    return uint16_t(((modifiers & Qt::ShiftModifier) ? MK_SHIFT : 0)
                    | ((modifiers & Qt::ControlModifier) ? MK_CONTROL : 0));
}

void TMOJListBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    LeaveAddMode();
    SetFocus();
    pressPoint_ = event->position().toPoint();
    pressedIndex_ = list_.ItemAtPos(pressPoint_.x(), pressPoint_.y(), true);
    if (pressedIndex_ >= 0) {
        pressKeys_ = uint16_t(KeyFlags(event->modifiers()) | MK_LBUTTON);
        BeginPress();
    }
}

void TMOJListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int index = list_.ItemAtPos(at.x(), at.y(), true);
    if (index >= 0)
        DoOpen(index, (event->modifiers() & Qt::ShiftModifier) != 0);
}

void TMOJListBox::mouseMoveEvent(QMouseEvent* event)
{
    // The list box underneath never saw the press, so a move means nothing to it.
    event->accept();
    if (!captured_ || dragging_)
        return;
    if (!(event->buttons() & Qt::LeftButton))
        EndCapture(); // the button came up where the list did not see it
    else if (BeyondDragDistance(pressPoint_, event->position().toPoint(), dragDistance_))
        BeginFileDrag();
}

void TMOJListBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (captured_ && event->button() == Qt::LeftButton)
        EndCapture();
}

void TMOJListBox::keyPressEvent(QKeyEvent* event)
{
    if (captured_) {
        // The gesture owns the keyboard: every key is swallowed, Esc ends it.
        event->accept();
        if (event->key() == Qt::Key_Escape)
            EndCapture();
        return;
    }
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    if ((event->modifiers() & Qt::AltModifier) && IsListKey(event->key())) {
        // With Alt held these are the window's keys (menu commands), not the list's.
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Count() > 0)
            DoOpen(ItemIndex(), shift);
        break;
    case Qt::Key_Space: KeyMove(nkStay, shift); break;
    case Qt::Key_Left:
    case Qt::Key_Up: KeyMove(nkPrevious, shift); break;
    case Qt::Key_Right:
    case Qt::Key_Down: KeyMove(nkNext, shift); break;
    case Qt::Key_PageUp: KeyMove(nkPageUp, shift); break;
    case Qt::Key_PageDown: KeyMove(nkPageDown, shift); break;
    case Qt::Key_Home: KeyMove(nkFirst, shift); break;
    case Qt::Key_End: KeyMove(nkLast, shift); break;
    case Qt::Key_F1:
        // Help belongs to the window: the key goes on to it.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    case Qt::Key_F8:
        if (shift) {
            QAbstractScrollArea::keyPressEvent(event);
            addMode_ = !addMode_;
            return;
        }
        break;
    default: break;
    }
    event->accept();
    // The characters of the key, as a character message would bring them. With Control or Alt
    // held a key is a command or a mnemonic, not a character.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    for (const QChar ch : event->text())
        HandleChar(ch.unicode(), shift);
}

void TMOJListBox::keyReleaseEvent(QKeyEvent* event)
{
    if (captured_) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void TMOJListBox::HandleChar(char16_t ch, bool shift)
{
    if (captured_ || ch >= 128)
        return;
    int up = ch;
    if (up >= 'a' && up <= 'z')
        up -= 'a' - 'A';
    if (up >= 32 && up <= 127 && IsValidNameChar(up)) {
        searchChar_ = char(up);
        KeyMove(nkInitial, shift);
    }
}
