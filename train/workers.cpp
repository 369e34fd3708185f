/*
 * Each job is published under the mutex as a new generation; the caller works share 0 while the
 * workers count running down to zero.
 */
#include "train/workers.h"

TrainWorkers::TrainWorkers(int count) {
    // From 1, as run's caller is share 0; a count of 1 starts no threads.
    for (int i = 1; i < count; ++i)
        threads.emplace_back([this, i] { serve(i); });
}

TrainWorkers::~TrainWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    for (std::thread& t : threads)
        t.join();
}

void TrainWorkers::run(const std::function<void(int)>& job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = &job;
        running = int(threads.size());
        ++generation;
    }
    wake.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex);
    // Workers hold only a pointer to job, so it must outlive their calls.
    done.wait(lock, [this] { return running == 0; });
    current = nullptr;
}

void TrainWorkers::serve(int index) {
    unsigned long long seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Comparing generations catches a job posted before this wait and ignores spurious
            // wakeups.
            wake.wait(lock, [&] { return stop || generation != seen; });
            if (stop) return;
            seen = generation;
            job = current;
        }
        (*job)(index);
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) done.notify_one();
    }
}
