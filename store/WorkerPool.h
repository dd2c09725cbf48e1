#pragma once
// The program's worker threads: one pool with a thread per core, for work that divides — the
// thumbnails of a capture cache, the rows of a PNG picture being compressed. Safe from any
// thread.

#include <QThreadPool>

#include <cstddef>
#include <functional>

namespace gd::store {

QThreadPool& WorkerPool();

// Calls work(i) once for every i in [0, count), on the calling thread and on those of the pool's
// threads that are idle now, in no fixed order, and returns when every call has returned. The
// caller works too, so a pool busy with other work never holds it up: the work then runs on the
// caller alone.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

} // namespace gd::store
