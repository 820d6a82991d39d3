/*
 * Keeps a list of fault rules and decides for one file call at a time whether it fails. Add, Clear
 * and Check share one mutex, which Check needs because it also counts the rules down. Rules are
 * tried in the order added, and the first that matches with no skips left settles the call.
 */
#include "platform/fs/fault_seam.h"

#include <signal.h>

#include <cstring>
#include <mutex>

namespace moj::fs {

namespace {
// Files may be flushed on worker threads while the main thread opens and reads others.
std::mutex rulesMutex;
} // namespace

std::vector<FaultRule>& FaultSeam::Rules()
{
    static std::vector<FaultRule> rules;
    return rules;
}

void FaultSeam::Add(FaultRule rule)
{
    std::lock_guard lock(rulesMutex);
    Rules().push_back(std::move(rule));
    armed_ = true;
}

void FaultSeam::Clear()
{
    std::lock_guard lock(rulesMutex);
    Rules().clear();
    armed_ = false;
}

int FaultSeam::Check(Op op, const char* path, size_t* allowed)
{
    std::unique_lock lock(rulesMutex);
    auto& rules = Rules();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        FaultRule& rule = *it;
        if (rule.op != op)
            continue;
        if (!rule.pathContains.empty() && (path == nullptr || std::strstr(path, rule.pathContains.c_str()) == nullptr))
            continue;
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        if (allowed != nullptr && rule.bytesBefore > 0) {
            // With bytesBefore 10, a read of 6 passes and leaves 4, the next read of 6 is cut to
            // 4, and the one after fails.
            if (*allowed <= rule.bytesBefore) {
                rule.bytesBefore -= *allowed;
                return 0;
            }
            *allowed = static_cast<size_t>(rule.bytesBefore);
            rule.bytesBefore = 0;
            return 0; // the short transfer happens; the next call fails
        }
        // Copied out first, because erasing the rule ends the life of what the reference names.
        const int error = rule.error;
        if (rule.once)
            rules.erase(it);
        if (error == kStopProcess) {
            lock.unlock();
            ::raise(SIGSTOP);
            return 0;
        }
        return error;
    }
    return 0;
}

} // namespace moj::fs
