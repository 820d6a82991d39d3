// main() of the widget test binaries: the offscreen platform unless one was chosen, a private
// runtime directory, the IPA Gothic font, then one QApplication for all tests.

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string runtime = "/tmp/moj-xdg-XXXXXX";
    const bool ownRuntime = std::getenv("XDG_RUNTIME_DIR") == nullptr && ::mkdtemp(runtime.data()) != nullptr;
    if (ownRuntime)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("IPAGothic"), 10));
        result = RUN_ALL_TESTS();
    }
    if (ownRuntime)
        ::rmdir(runtime.c_str());
    return result;
}
