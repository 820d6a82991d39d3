#include "platform/fs/fault_seam.h"

#include <signal.h>

#include <cstring>

namespace moj::fs {

std::vector<FaultRule>& FaultSeam::Rules()
{
    static std::vector<FaultRule> rules;
    return rules;
}

void FaultSeam::Add(FaultRule rule)
{
    Rules().push_back(std::move(rule));
    armed_ = true;
}

void FaultSeam::Clear()
{
    Rules().clear();
    armed_ = false;
}

int FaultSeam::Check(Op op, const char* path, size_t* allowed)
{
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
            if (*allowed <= rule.bytesBefore) {
                rule.bytesBefore -= *allowed;
                return 0;
            }
            *allowed = static_cast<size_t>(rule.bytesBefore);
            rule.bytesBefore = 0;
            return 0; // the short transfer happens; the next call fails
        }
        const int error = rule.error;
        if (rule.once)
            rules.erase(it);
        if (error == kStopProcess) {
            ::raise(SIGSTOP);
            return 0;
        }
        return error;
    }
    return 0;
}

} // namespace moj::fs
