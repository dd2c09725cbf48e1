/*
 * Keeps the one diagnostic receiver in an atomic pointer; each Diagnose loads it once and calls it
 * only when set.
 */
#include "Diagnostics.h"

#include <atomic>

namespace gd::desktop {
namespace {
std::atomic<DiagnosticSink> g_sink { nullptr };
} // namespace

void SetDiagnosticSink(DiagnosticSink sink)
{
    g_sink.store(sink);
}

void Diagnose(int level, const QString& text)
{
    if (const DiagnosticSink sink = g_sink.load())
        sink(level, text);
}

} // namespace gd::desktop
