#pragma once
// Shares one running call among concurrent callers of the same key.
//
// The first caller of a key runs the function; callers that arrive while it runs wait
// for it and receive the same result instead of starting another run. A call that
// arrives after the run ended starts a new one.

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace norvale::service {

template <class T>
class SingleFlight {
 public:
  struct Outcome {
    T value;
    bool shared = false;  // true for a caller that joined a run started by another
  };

  Outcome Do(const std::string& key, const std::function<T()>& fn) {
    std::unique_lock lock(mutex_);
    if (auto it = calls_.find(key); it != calls_.end()) {
      std::shared_future<T> running = it->second;
      lock.unlock();
      return Outcome{running.get(), true};
    }
    std::promise<T> promise;
    calls_.emplace(key, promise.get_future().share());
    lock.unlock();

    // The key is released before the result is published, so that nobody joins a run
    // that has already ended.
    auto release = [&] {
      std::lock_guard relock(mutex_);
      calls_.erase(key);
    };
    try {
      T value = fn();
      release();
      promise.set_value(value);
      return Outcome{std::move(value), false};
    } catch (...) {
      release();
      promise.set_exception(std::current_exception());
      throw;
    }
  }

  // Whether a run of the key is in progress.
  bool running(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return calls_.contains(key);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_future<T>> calls_;
};

}  // namespace norvale::service
