// The trainer's threads: a fixed team that runs one job at a time, each member on its own
// share, the calling thread taking share 0. Workers sleep on a condition variable between jobs.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct TrainWorkers {
    explicit TrainWorkers(int count);  // count - 1 threads besides the caller
    ~TrainWorkers();
    TrainWorkers(const TrainWorkers&) = delete;
    TrainWorkers& operator=(const TrainWorkers&) = delete;

    int count() const { return int(threads.size()) + 1; }
    // Runs job(0) ... job(count - 1) at once and returns when all are done.
    void run(const std::function<void(int)>& job);

private:
    void serve(int index);

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    const std::function<void(int)>* current = nullptr;
    unsigned long long generation = 0;  // bumped for every job
    int running = 0;                    // workers still on the current job
    bool stop = false;
};
