// The queue between the request threads and a store's single writer thread. The writer takes every
// post that is waiting, up to a batch size, so many posts share one durable write (group commit).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "Store.h"

namespace velmora::server {

class PostQueue {
public:
    struct Pending {
        ScorePost post;
        Store::Done done;
    };

    // Queues a post for the writer; once closed it is answered at once as not durable.
    void push(ScorePost post, Store::Done done) {
        {
            std::lock_guard lock(mutex_);
            if (!closed_) {
                queue_.push_back(Pending{std::move(post), std::move(done)});
                ready_.notify_one();
                return;
            }
        }
        done(false);
    }

    // Waits for posts and moves up to maxBatch of them, oldest first, into batch (which the caller
    // has emptied). False once the queue is closed and drained: the writer then ends.
    bool take(std::deque<Pending>& batch, std::size_t maxBatch) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return false;
        if (queue_.size() <= maxBatch) {
            batch.swap(queue_);
            return true;
        }
        for (std::size_t i = 0; i < maxBatch; ++i) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        return true;
    }

    // No new posts; the writer still drains what is queued.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Pending> queue_;
    bool closed_ = false;
};

}  // namespace velmora::server
