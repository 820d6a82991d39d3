#include "app/instance_message.h"

#include <QEvent>

#include <string_view>

int InstanceMessage = 0;

namespace {

// The same name gives the same number in every instance: a hash of it into the range of
// user event types, which the registration returns as it is while that number is free.
int NumberOf(std::string_view name)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    const int span = QEvent::MaxUser - QEvent::User + 1;
    return QEvent::User + static_cast<int>(hash % static_cast<uint32_t>(span));
}

} // namespace

void RegisterInstanceMessage()
{
    if (InstanceMessage != 0)
        return; // a second registration in one process would draw another number
    const int registered = QEvent::registerEventType(NumberOf(kInstanceMessageName));
    InstanceMessage = registered > 0 ? registered : 0;
}
