#pragma once
// Waiting for a condition, never for time: the condition is checked every few milliseconds
// until it holds or the bound passed. The bounds are generous so that the slow sanitizer
// build reaches the condition too; a test that works is never slowed down by them.

#include <chrono>
#include <functional>

// The usual bound for a condition a test waits for.
inline constexpr std::chrono::milliseconds kConditionBound { 20000 };

// Polls `condition` until it holds or `bound` passed; returns its last answer. For conditions
// another thread or process brings about.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kConditionBound);

// The same, handling this thread's Qt events between the checks (posted events, timers,
// deferred deletes): for conditions this thread's event loop brings about.
bool ProcessEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kConditionBound);

// Handles events until everything posted to this thread before the call has been delivered,
// and what those events posted in turn at normal priority: a marker posted at low priority
// arrives after all of them. False when it did not arrive within the bound.
bool DeliverPostedEvents(std::chrono::milliseconds bound = kConditionBound);
