// A window of another program that takes dropped files the way a file manager does: until the
// drop it looks only at the offered types, and only at the drop does it ask the source for the
// data. It reports on standard output, one line each:
//   ready X Y W H             mapped and exposed, with its place on the screen
//   enter / move X Y          the drag came in / moved to global X Y (after each, it accepts)
//   uri-list HEX, block HEX   the data of the drop (empty when the source gave none)
//   dropped                   the drop is done; the program then ends
// Usage: moj_drop_target X Y WIDTH HEIGHT

#include "controls/drop_block.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!saidReady_ && windowHandle() != nullptr && windowHandle()->isExposed()) {
            saidReady_ = true;
            const QRect r(mapToGlobal(QPoint(0, 0)), size());
            Say("ready " + std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width())
                + " " + std::to_string(r.height()));
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        Say("enter");
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        const QPoint at = mapToGlobal(event->position().toPoint());
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            event->acceptProposedAction();
        Say("move " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    }
    void dropEvent(QDropEvent* event) override
    {
        // Each of these asks the source now, after the drop.
        const QByteArray uris = event->mimeData()->data(QStringLiteral("text/uri-list"));
        const QByteArray block = event->mimeData()->data(QString::fromLatin1(DropBlockMimeType));
        Say("uri-list " + uris.toHex().toStdString());
        Say("block " + block.toHex().toStdString());
        event->acceptProposedAction();
        Say("dropped");
        // After the return, so that the source hears the drop was taken.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool saidReady_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: moj_drop_target X Y WIDTH HEIGHT\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    DropTarget target;
    target.setWindowTitle(QStringLiteral("drop target"));
    target.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    target.show();
    return QApplication::exec();
}
