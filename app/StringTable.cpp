#include "StringTable.h"

#include <memory>
#include <mutex>

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<const StringSource> source;
};

// Never destroyed: the application object releases its language library from its own
// destructor, at a point where file-scope objects of this library may already be gone.
State& TheState()
{
    static State* state = new State;
    return *state;
}

} // namespace

QString LoadString(std::uint32_t id)
{
    State& state = TheState();
    std::shared_ptr<const StringSource> source;
    {
        const std::lock_guard lock(state.mutex);
        source = state.source;
    }
    return source && *source ? (*source)(id) : QString();
}

void SetStringSource(StringSource source)
{
    auto next = source ? std::make_shared<const StringSource>(std::move(source)) : nullptr;
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.source = std::move(next);
}
