#include "windowed/windowed_startup.h"

#include "app/app_resources.h"
#include "app/hand_off.h"
#include "app/instance_message.h"
#include "config/settings.h"
#include "mainwindow/main_window.h"
#include "platform/ui/qt_file_dialog.h"
#include "platform/ui/qt_message_box.h"
#include "program/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <optional>

int RunWindowed(const std::vector<std::string>& arguments)
{
    Settings = TConvSettings{};
    // Qt sees only the program's name: every argument is the program's own, none is Qt's.
    static char programName[] = "moj";
    static char* qtArgv[] = {programName, nullptr};
    int qtArgc = 1;
    CaptureActivationToken(); // before Qt takes it for a window of this start
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("moj"));
    QApplication::setApplicationDisplayName(QStringLiteral("MOJ"));
    // The installed theme's icon, at the size the desktop asks for; the picture compiled in
    // where the program is not installed. The desktop entry bears the same name.
    QGuiApplication::setDesktopFileName(QStringLiteral("invalid.moj.moj"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("invalid.moj.moj"), ApplicationIcon()));
    // The program speaks Japanese whatever the locale: Qt's own dialogs too, where the
    // translation is installed.
    QTranslator qtWords;
    if (qtWords.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtWords);
    // On the offscreen platform nobody could see or answer a box, and the program would wait
    // for ever: its boxes go to standard error there, as without a display.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        moj::ui::InstallQtMessageBoxes();
    moj::ui::InstallQtFileDialogs();
    if (!CheckOsSupport())
        return 0;
    ShowInterruptedRewrites();
    RegisterInstanceMessage();
    // Held from here until this start hands off or its window listens: starts that race end
    // with one window.
    TStartupLock startupLock;
    if (const std::optional<int> status = HandOffToRunningInstance(arguments, swShowNormal, startupLock))
        return *status;

    TMOJWClass window(arguments);
    window.CloseUnwatchedStart = QGuiApplication::platformName() == QLatin1String("offscreen");
    // Later starts find this instance while its window exists; the server goes first at the end.
    TInstanceServer instanceServer(window);
    if (window.CreateDone)
        (void)ServeLaterStarts(instanceServer, startupLock); // without it, later starts are full instances
    startupLock.Release();
    ApplyStartupShowCommand(window, swShowNormal);
    window.show();
    return QApplication::exec();
}

void ApplyStartupShowCommand(TMOJWClass& window, int showCommand)
{
    const Qt::WindowStates state = window.windowState();
    if (IsMinimizeCommand(showCommand))
        window.setWindowState(state | Qt::WindowMinimized); // restoring gives back a maximised window
    else if (showCommand == swShowMaximized)
        window.setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}
