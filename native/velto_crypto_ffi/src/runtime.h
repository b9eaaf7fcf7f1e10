// Worker threads that run dispatched calls and post their replies.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velto::ffi {

// A fixed number of workers over one FIFO queue. Stopping lets every queued
// job run, then joins the workers; submitting again restarts them.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned workers) : m_size(workers ? workers : 1) {}
  ~WorkerPool() { stop(); }
  void submit(std::function<void()> job);
  void stop();
  unsigned size() const { return m_size; }

 private:
  void run();
  const unsigned m_size;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::thread> m_threads;
  bool m_stopping = false;
  std::mutex m_lifecycle;  // serialises start and stop
};

WorkerPool& workerPool();

}  // namespace velto::ffi
