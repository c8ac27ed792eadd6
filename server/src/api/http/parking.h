#pragma once
// Where connections wait for their next request, or the rest of one, on one thread, each address's idle ones capped.

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/http/connection_stream.h"
#include "api/http/parked_connection.h"
#include "api/http/peer_book.h"

namespace norvale::api::conn {

// Connections waiting for their next request (or for the rest of one) hold no worker:
// they wait here, all of them on one thread, and are handed on once they have something
// to read. One that lets its deadline pass is handed to `expired`. Once one address has more
// idle connections than its cap, the one that carried the fewest requests is closed, the
// longest idle of those: a program that holds many connections open without using them loses
// its own, and a till's connection that carries its sales one after another stays open (the
// address is the whole machine's, the till's and every other program's on it).
class Parking {
 public:
  using Take = std::function<void(std::shared_ptr<Connection>)>;
  // `live` tells whether the server still listens: once it stops, waiting connections close.
  Parking(Take readable, Take expired, std::function<bool()> live, size_t idleCap, PeerBook& book)
      : readable_(std::move(readable)), expired_(std::move(expired)), live_(std::move(live)), idleCap_(idleCap),
        book_(book), poller_(epoll_create1(EPOLL_CLOEXEC)) {}
  ~Parking() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    if (thread_.joinable()) thread_.join();
    ::close(poller_);
  }

  void park(std::shared_ptr<Connection> c) {
    std::vector<std::shared_ptr<Connection>> evicted;  // closed once the lock is let go
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // closed as it goes
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    e.data.fd = c->sock;
    // A socket that waited here before is still known to the poller (disabled once it
    // fired); a closed one is forgotten by it, however its number comes back.
    if (epoll_ctl(poller_, EPOLL_CTL_ADD, c->sock, &e) != 0 &&
        (errno != EEXIST || epoll_ctl(poller_, EPOLL_CTL_MOD, c->sock, &e) != 0))
      return;
    Connection& parked = *c;
    parked_[c->sock] = std::move(c);
    if (parked.wait != Connection::Wait::Idle) return;
    auto& idle = idle_[parked.stream.remoteIp()];
    parked.idleAt = idle.emplace(std::pair(parked.served, ++idleSince_), &parked).first;
    parked.listedIdle = true;
    if (idle.size() <= idleCap_) return;
    Connection& least = *idle.begin()->second;
    book_.note(least.stream.remoteIp(), PeerBook::Note::Evicted);
    evicted.push_back(takeOutLocked(parked_.find(least.sock)));
  }

  // Closes every waiting connection (the server stops).
  void closeAll() {
    std::unordered_map<int, std::shared_ptr<Connection>> gone;
    std::lock_guard lock(mutex_);
    gone = takeAllLocked();
  }

 private:
  // Every waiting connection, out of the poller and the parking (closed by the caller once
  // the lock is let go).
  std::unordered_map<int, std::shared_ptr<Connection>> takeAllLocked() {
    for (auto& [fd, c] : parked_) (void)epoll_ctl(poller_, EPOLL_CTL_DEL, fd, nullptr);
    idle_.clear();
    return std::exchange(parked_, {});
  }

  // One waiting connection, out of the poller and the parking.
  std::shared_ptr<Connection> takeOutLocked(std::unordered_map<int, std::shared_ptr<Connection>>::iterator it) {
    (void)epoll_ctl(poller_, EPOLL_CTL_DEL, it->first, nullptr);
    unlistLocked(*it->second);
    std::shared_ptr<Connection> c = std::move(it->second);
    parked_.erase(it);
    return c;
  }

  void unlistLocked(Connection& c) {
    if (!c.listedIdle) return;
    auto peer = idle_.find(c.stream.remoteIp());
    peer->second.erase(c.idleAt);
    if (peer->second.empty()) idle_.erase(peer);
    c.listedIdle = false;
  }

  void run() {
    std::vector<epoll_event> events(256);
    auto sweptAt = Clock::now();
    for (;;) {
      const int n = epoll_wait(poller_, events.data(), static_cast<int>(events.size()), 50);
      std::vector<std::shared_ptr<Connection>> ready, expired;
      std::unordered_map<int, std::shared_ptr<Connection>> gone;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        if (!live_()) {
          gone = takeAllLocked();
          continue;
        }
        for (int i = 0; i < n; ++i) {
          auto it = parked_.find(events[static_cast<size_t>(i)].data.fd);
          if (it == parked_.end()) continue;
          unlistLocked(*it->second);
          ready.push_back(std::move(it->second));
          parked_.erase(it);
        }
        const auto now = Clock::now();
        if (now - sweptAt >= std::chrono::milliseconds(50)) {
          sweptAt = now;
          for (auto it = parked_.begin(); it != parked_.end();) {
            if (it->second->deadline > now) {
              ++it;
              continue;
            }
            expired.push_back(takeOutLocked(it++));
          }
        }
      }
      for (auto& c : ready) readable_(std::move(c));
      for (auto& c : expired) expired_(std::move(c));
      // `gone` closes its connections as it goes.
    }
    closeAll();
  }

  Take readable_, expired_;
  std::function<bool()> live_;
  const size_t idleCap_;
  PeerBook& book_;
  const int poller_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::thread thread_;
  std::unordered_map<int, std::shared_ptr<Connection>> parked_;
  // Each address's idle connections here, in the order the cap closes them.
  std::unordered_map<std::string, IdleOrder> idle_;
  uint64_t idleSince_ = 0;  // the order in which connections came to wait idle
};

}  // namespace norvale::api::conn
