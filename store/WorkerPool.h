#pragma once
// The program's worker threads: a pool with a thread per core for background work (the
// thumbnails of a capture cache), and ParallelFor for work that divides while its caller waits
// (the rows of a PNG picture being compressed, the thumbnails on screen). Safe from any thread.

#include <QThreadPool>

#include <cstddef>
#include <functional>

namespace gd::store {

QThreadPool& WorkerPool();

// Calls work(i) once for every i in [0, count), on the calling thread and on those of its helper
// threads (one for every further core the process may use) that are idle now, in no fixed order,
// and returns when every call has returned. The caller works too, so helpers busy with another
// caller's work never hold it up: the work then runs on the caller alone (so also when work(i)
// calls ParallelFor itself). A helper is sent to a core other than the caller's before it is
// woken.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

} // namespace gd::store
