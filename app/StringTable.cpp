#include "StringTable.h"

#include <memory>
#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<const StringSource> g_source;
} // namespace

QString LoadString(std::uint32_t id)
{
    std::shared_ptr<const StringSource> source;
    {
        const std::lock_guard lock(g_mutex);
        source = g_source;
    }
    return source && *source ? (*source)(id) : QString();
}

void SetStringSource(StringSource source)
{
    auto next = source ? std::make_shared<const StringSource>(std::move(source)) : nullptr;
    const std::lock_guard lock(g_mutex);
    g_source = std::move(next);
}
