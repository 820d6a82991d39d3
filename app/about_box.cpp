/*
 * Builds a fixed-size dialog in its constructor: frame, picture label, texts and button go to
 * pixel positions, then the box is centred on a screen. The widgets are children of the dialog,
 * which deletes them with itself. Cancelling is routed to accept().
 */
#include "app/about_box.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kClientWidth = 392;
constexpr int kClientHeight = 210;

QLabel* NewLabel(QWidget* parent, const char* text, int left, int top, int width, int height)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(left, top, width, height);
    return label;
}

} // namespace

TMOJWAbout::TMOJWAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QString::fromUtf8("MOJ について"));
    QFont systemFont = QApplication::font();
    // Sized in pixels, not points, so that the text keeps to the pixel geometry below whatever the
    // font DPI.
    systemFont.setPixelSize(13);
    setFont(systemFont);
    setFixedSize(kClientWidth, kClientHeight);

    Bevel = new QFrame(this);
    Bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel->setGeometry(16, 16, 361, 129);
    AboutImage = new QLabel(this);
    AboutImage->setAlignment(Qt::AlignCenter);
    AboutImage->setGeometry(32, 33, 32, 32);
    TitleLabel = NewLabel(this, "MOJ  漢字コード変換プログラム", 88, 32, 258, 20);
    VersionLabel = NewLabel(this, "Version " MOJ_VERSION, 88, 56, 78, 20);
    CopyrightLabel = NewLabel(this, "Copyright (C) 2026 The MOJ developers", 88, 88, 265, 20);
    ReservedLabel = NewLabel(this, "MIT ライセンス", 88, 112, 132, 20);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(152, 160, 89, 33);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Centres on the parent's screen, not on its window; without a screen no position is set. A
    // 1920x1080 screen at (0, 0) gives (764, 435).
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kClientWidth) / 2, area.y() + (area.height() - kClientHeight) / 2);
    }
}

// OK is the cancel button too: Esc closes the box with OK.
void TMOJWAbout::reject()
{
    // A modal exec() thus returns Accepted after Esc as well.
    accept();
}
