/*
 * Drives the Qt event loop by hand while a test waits, and changes environment variables with a
 * record of what they held.
 */
#include "hand_off_fixture.h"

#include <cstdlib>
#include <thread>

namespace moj::test {

QCoreApplication& CoreApp()
{
    // QCoreApplication refers to argc and argv for its whole life, so they must live as long.
    static int argc = 1;
    static char name[] = "moj_app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

bool HandleEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds wait)
{
    CoreApp();
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

ScopedEnv::~ScopedEnv()
{
    // Last change first: a name set twice has its first test value in the later entry and the
    // original in the earlier.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

void ScopedEnv::Set(const std::string& name, const std::string& value)
{
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    ::setenv(name.c_str(), value.c_str(), 1);
}

} // namespace moj::test
