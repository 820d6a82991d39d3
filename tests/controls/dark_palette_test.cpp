// The list under a dark palette that arrives after the list was made (a style sheet, a palette
// set on the window, another style): rows take their colours from the palette in force, so the
// text stays readable on the dark background.

#include "list_form.h"

#include "controls/mojlistbox.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QColor kDarkBase(30, 32, 36);
const QColor kLightText(235, 235, 235);
const QColor kSelection(61, 174, 233);
const QColor kSelectedText(16, 16, 16);

QPalette DarkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(42, 46, 50));
    palette.setColor(QPalette::WindowText, kLightText);
    palette.setColor(QPalette::Base, kDarkBase);
    palette.setColor(QPalette::Text, kLightText);
    palette.setColor(QPalette::Highlight, kSelection);
    palette.setColor(QPalette::HighlightedText, kSelectedText);
    return palette;
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double Luminance(QColor c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct DarkCase {
    const char* name;
    std::function<void(moj::test::ListForm&)> apply;
};

class DarkPaletteTest : public ::testing::TestWithParam<DarkCase> {};

TEST_P(DarkPaletteTest, RowsReadableInThePaletteInForce)
{
    moj::test::ListForm f(4, 4);
    GetParam().apply(f);
    f.Click(1);
    f.list->Repaint();
    const QImage shot = f.list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int h = f.list->ItemHeight();
    const int right = shot.width() - 3;
    ASSERT_EQ(f.list->palette().color(QPalette::Active, QPalette::Base), kDarkBase);

    // Backgrounds: the dark base, the selection on the selected row.
    EXPECT_EQ(shot.pixelColor(right, h / 2), kDarkBase);
    EXPECT_EQ(shot.pixelColor(right, h + h / 2), kSelection);
    EXPECT_EQ(shot.pixelColor(right, 3 * h + h / 2), kDarkBase);

    // The text of a row: its most contrasting pixel against the row's background.
    const auto bestContrast = [&](int row, QColor background) {
        double best = 1;
        for (int y = row * h + 2; y < (row + 1) * h - 2; ++y)
            for (int x = 2; x < 120; ++x)
                best = std::max(best, Contrast(shot.pixelColor(x, y), background));
        return best;
    };
    EXPECT_GE(bestContrast(0, kDarkBase), 7.0);
    EXPECT_GE(bestContrast(2, kDarkBase), 7.0);
    EXPECT_GE(bestContrast(1, kSelection), 4.5);
}

const DarkCase kDarkCases[] = {
    {"PaletteOnTheWindow", [](moj::test::ListForm& f) { f.form.setPalette(DarkPalette()); }},
    {"StyleSheet",
     [](moj::test::ListForm& f) {
         f.form.setStyleSheet(QStringLiteral("TMOJListBox { background-color: rgb(30, 32, 36); color: rgb(235, 235, 235);"
                                             " selection-background-color: rgb(61, 174, 233);"
                                             " selection-color: rgb(16, 16, 16); }"));
     }},
    {"FusionWithADarkPalette",
     [](moj::test::ListForm& f) {
         // A widget does not own its style: the application does.
         QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
         fusion->setParent(qApp);
         f.list->setStyle(fusion);
         f.form.setPalette(DarkPalette());
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, DarkPaletteTest, ::testing::ValuesIn(kDarkCases),
                         [](const ::testing::TestParamInfo<DarkCase>& info) { return std::string(info.param.name); });

} // namespace
