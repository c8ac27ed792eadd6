#pragma once
// Where the request log's lines go: standard output, written by a thread of its own. A
// request only appends its line to memory; the lines leave in one write every moment or
// once enough wait, so a request never waits on the log's reader (the client reads the
// server's output through a pipe, on its window's thread). What waits is written out when
// the log is flushed or destroyed, so a clean stop loses nothing. Should the reader stop
// reading, lines past a bound are dropped and counted, and the count is written once it
// reads again.

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace norvale::api {

class RequestLog {
 public:
  struct Limits {
    size_t writeAt = 64 * 1024;         // waiting bytes that make the writer write at once
    int writeEveryMs = 200;             // otherwise it writes this often
    size_t heldMost = 8 * 1024 * 1024;  // waiting bytes past which lines are dropped
  };
  RequestLog();  // standard output, the usual limits
  RequestLog(int fd, Limits limits);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Adds whole lines (each ending in a line feed).
  void add(std::string_view lines);
  // Writes out what waits, before returning.
  void flush();

 private:
  // The lines wait in several places, each thread adding to one of its own, so workers
  // answering at once do not queue for one lock (four of them took four times as long a
  // line). A thread's lines keep their order; those of threads that ran side by side leave
  // one place after the other.
  static constexpr size_t kShards = 16;
  struct alignas(64) Shard {
    std::mutex mutex;
    std::string lines;
    size_t dropped = 0;
  };
  static size_t shardOfThisThread() {
    static std::atomic<size_t> next{0};
    thread_local const size_t mine = next++ % kShards;
    return mine;
  }

  void run();
  // Writes `text` to the descriptor, whole; false when it cannot be written.
  bool writeOut(const std::string& text);

  const int fd_;
  const Limits limits_;
  std::array<Shard, kShards> shards_;
  std::atomic<bool> urgent_{false};  // a place holds enough to write at once
  std::mutex mutex_;
  std::condition_variable wake_, written_;
  bool stopping_ = false;
  unsigned long flushAsked_ = 0, flushDone_ = 0;
  std::thread thread_;
};

inline RequestLog::RequestLog(int fd, Limits limits) : fd_(fd), limits_(limits), thread_([this] { run(); }) {}
inline RequestLog::RequestLog() : RequestLog(1, Limits()) {}

inline RequestLog::~RequestLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

inline void RequestLog::add(std::string_view lines) {
  Shard& shard = shards_[shardOfThisThread()];
  const size_t writeAt = limits_.writeAt / kShards;
  bool writeNow = false;
  {
    std::lock_guard lock(shard.mutex);
    if (shard.lines.size() + lines.size() > limits_.heldMost / kShards) {
      ++shard.dropped;
      return;
    }
    writeNow = shard.lines.size() < writeAt && shard.lines.size() + lines.size() >= writeAt;
    shard.lines.append(lines);
  }
  if (writeNow && !urgent_.exchange(true)) wake_.notify_one();
}

inline void RequestLog::flush() {
  std::unique_lock lock(mutex_);
  const unsigned long ticket = ++flushAsked_;
  wake_.notify_one();
  written_.wait(lock, [&] { return flushDone_ >= ticket || stopping_; });
}

inline void RequestLog::run() {
  std::string writing, taken;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, std::chrono::milliseconds(limits_.writeEveryMs),
                   [this] { return stopping_ || flushAsked_ > flushDone_ || urgent_.load(); });
    const bool stopping = stopping_;
    const unsigned long asked = flushAsked_;
    lock.unlock();
    urgent_ = false;
    size_t dropped = 0;
    writing.clear();
    for (Shard& shard : shards_) {
      {
        std::lock_guard shardLock(shard.mutex);
        taken.swap(shard.lines);
        dropped += shard.dropped;
        shard.dropped = 0;
      }
      writing += taken;
      taken.clear();
    }
    if (dropped > 0)
      writing += fmt::format("{} request log line(s) were dropped: the log's reader fell behind\n", dropped);
    if (!writing.empty()) (void)writeOut(writing);
    if (writing.capacity() > 4 * limits_.writeAt) std::string().swap(writing);  // a burst is behind
    lock.lock();
    flushDone_ = asked;
    written_.notify_all();
    if (stopping) return;
  }
}

inline bool RequestLog::writeOut(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // nobody reads it (closed): the lines go nowhere
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace norvale::api
