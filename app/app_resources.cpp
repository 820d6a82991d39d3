/*
 * Supplies the application's icon, registering the compiled-in resources on demand.
 */
#include "app/app_resources.h"

#include <QApplication>
#include <QPixmap>

void InitAppResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(app);
        return true;
    }();
    (void)done;
}

QIcon ApplicationIcon()
{
    const QIcon given = QApplication::windowIcon();
    if (!given.isNull())
        return given;
    // Must come before the ":/" lookup, which finds only registered resources.
    InitAppResources();
    return QIcon(QPixmap(QStringLiteral(":/app/moj_icon.xpm")));
}
