#pragma once

// What the hand-off tests share: one QCoreApplication for the binary, events handled while a
// condition is awaited, and the environment a start reads (runtime and settings directories)
// pointed into a scratch directory for one test.

#include "support/temp_dir.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moj::test {

// The application object the sockets need; made once, on first use.
QCoreApplication& CoreApp();

// Handles events until done() holds or the wait ends; done()'s last answer.
bool HandleEventsUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds wait = std::chrono::seconds(20));

// Sets variables for the life of a scope and puts the old values back.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const std::string& name, const std::string& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace moj::test
