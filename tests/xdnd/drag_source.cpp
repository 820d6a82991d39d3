// The windowed program as it is, started the same way, with one addition for a test that drives it
// from outside with a real pointer: once its window is on the screen with the input list holding
// MOJ_REPORT_ROWS entries, it prints where those rows are, as one line on standard output:
//   ready L T R B X0 Y0 X1 Y1 ...
// (the window's edges, then the middle of each row, all in screen coordinates). It reads the
// list's geometry and nothing else.

#include "controls/mojlistbox.h"
#include "windowed/windowed_startup.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TMOJListBox* InputList()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == QStringLiteral("ConvListBox"))
            return qobject_cast<TMOJListBox*>(widget);
    }
    return nullptr;
}

// The rows, once they are all there and can be pointed at.
bool ReportRows(int rows)
{
    TMOJListBox* list = InputList();
    if (list == nullptr || !list->isVisible() || list->Count() != rows || list->TopIndex() != 0)
        return false;
    const QWindow* window = list->window()->windowHandle();
    if (window == nullptr || !window->isExposed())
        return false;
    const int height = list->ItemHeight();
    if (list->viewport()->height() < rows * height)
        return false;
    const QRect frame = list->window()->frameGeometry();
    std::string line = "ready " + std::to_string(frame.left()) + " " + std::to_string(frame.top()) + " "
        + std::to_string(frame.right()) + " " + std::to_string(frame.bottom());
    for (int i = 0; i < rows; ++i) {
        const QPoint middle =
            list->viewport()->mapToGlobal(QPoint(list->viewport()->width() / 3, i * height + height / 2));
        line += " " + std::to_string(middle.x()) + " " + std::to_string(middle.y());
    }
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    return true;
}

void WatchForTheRows()
{
    const char* rows = std::getenv("MOJ_REPORT_ROWS");
    if (rows == nullptr)
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, count = std::atoi(rows)] {
        if (ReportRows(count))
            timer->deleteLater();
    });
    timer->start(10);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForTheRows)

int main(int argc, char** argv)
{
    return RunWindowed(std::vector<std::string>(argv + 1, argv + argc));
}
