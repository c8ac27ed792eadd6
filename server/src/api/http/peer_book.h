#pragma once
// The log's account of closed connections and refused requests, once per peer and minute.

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "api/http/connection_stream.h"
#include "core/log.h"

namespace norvale::api::conn {

// What was closed of the peers' connections, told to the log once per peer and minute
// rather than once per connection.
class PeerBook {
 public:
  enum class Note { Expired, Evicted, Busy };
  explicit PeerBook(size_t idleCap) : idleCap_(idleCap) {}

  void note(const std::string& ip, Note what) {
    std::lock_guard lock(mutex_);
    Peer& p = peers_[ip];
    ++p.count[static_cast<size_t>(what)];
    const auto now = Clock::now();
    if (p.notedAt != Clock::time_point{} && now - p.notedAt < std::chrono::minutes(1)) return;
    if (const size_t n = p.count[static_cast<size_t>(Note::Expired)])
      log::info("Closed {} connection(s) from {} that sent no whole request in time", n, ip);
    if (const size_t n = p.count[static_cast<size_t>(Note::Evicted)])
      log::info("Closed {} idle connection(s) of {}: it kept more than {} idle, the most one address may", n, ip,
                idleCap_);
    if (const size_t n = p.count[static_cast<size_t>(Note::Busy)])
      log::info("Answered 503 to {} request(s) from {}: unfinished requests held too much memory", n, ip);
    p.count = {};
    p.notedAt = now;
    // Peers quiet for a while are forgotten, so the book does not grow with every address.
    if (peers_.size() > 4096) std::erase_if(peers_, [&](const auto& e) { return now - e.second.notedAt > std::chrono::minutes(1); });
  }

 private:
  struct Peer {
    std::array<size_t, 3> count{};  // since the last note
    Clock::time_point notedAt{};
  };
  const size_t idleCap_;
  std::mutex mutex_;
  std::unordered_map<std::string, Peer> peers_;
};

}  // namespace norvale::api::conn
