/*
 * Feeds one worker thread from a mutex-guarded deque: enqueue() appends and wakes it, workerLoop()
 * pops from the front, and the destructor joins it once the queue has drained.
 */
#include "platform/async/SerialExecutor.h"

namespace zav::async {

// worker_ is declared last, so the members its loop uses exist before the thread starts.
SerialExecutor::SerialExecutor()
    : worker_([this] { workerLoop(); })
{
}

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

bool SerialExecutor::isWorkerThread() const
{
    return std::this_thread::get_id() == worker_.get_id();
}

void SerialExecutor::enqueue(std::unique_ptr<Job> job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialExecutor::workerLoop()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return; // stopping and nothing left to do
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so a job may itself enqueue another.
        job->execute();
    }
}

} // namespace zav::async
