// Capture packets flagged silent with undefined content.

#include "SimInternal.h"
#include "SimMachine.h"

#include <mutex>

namespace mixora::sim
{

bool SetUndefinedSilentContent(const std::string& id, bool on)
{
    auto& m = platform::TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return false;
    e->undefinedSilentContent = on;
    return true;
}

} // namespace mixora::sim
