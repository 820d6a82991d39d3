#pragma once

// The pictures and the help document compiled into moj_app (resources/app.qrc).

#include <QIcon>

// Registers the resources; a static library's are not registered by themselves.
void InitAppResources();

// The application's icon: the one the application was given, else the program's own picture.
QIcon ApplicationIcon();
