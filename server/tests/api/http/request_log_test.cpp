// The request log's lines leave through a pipe without a request ever waiting on its
// reader: nothing is lost on a flush or a stop, and a reader that stops reading costs
// lines, counted, rather than requests.

#include "api/http/request_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace norvale::api {
namespace {

// A pipe whose read end the test reads at its own pace.
struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    (void)::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  // What is there to read now.
  std::string drain() {
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
  }
  int fds[2] = {-1, -1};
};

std::string line(int i) { return "12:00:00 | 200 | 1.000µs | 127.0.0.1 | GET | /health/" + std::to_string(i) + "\n"; }

TEST(RequestLog, LinesWaitForTheWriterAndAreAllOutOnAFlushAndOnAStop) {
  Pipe pipe;
  std::string expected;
  {
    RequestLog log(pipe.fds[1], {.writeAt = 1 << 20, .writeEveryMs = 60000, .heldMost = 1 << 22});
    for (int i = 0; i < 100; ++i) {
      log.add(line(i));
      expected += line(i);
    }
    EXPECT_EQ(pipe.drain(), "") << "not a write per line";
    log.flush();
    EXPECT_EQ(pipe.drain(), expected);
    log.add(line(100));
  }
  EXPECT_EQ(pipe.drain(), line(100)) << "the stop writes what waits";
}

TEST(RequestLog, AReaderThatStopsReadingCostsCountedLinesNotRequests) {
  Pipe pipe;
  RequestLog log(pipe.fds[1], {.writeAt = 4096, .writeEveryMs = 5, .heldMost = 64 * 1024});
  // Far more than the pipe and the log hold together, added while nobody reads: were an
  // add to wait for the reader, this would never end.
  for (int i = 0; i < 20000; ++i) log.add(line(i));
  std::string got;
  (void)testing::eventually([&] {
    got += pipe.drain();
    return got.find("dropped") != std::string::npos;
  });
  log.flush();
  got += pipe.drain();
  EXPECT_EQ(got.rfind(line(0), 0), 0u) << "the first lines went out";
  const size_t note = got.find("request log line(s) were dropped: the log's reader fell behind\n");
  ASSERT_NE(note, std::string::npos);
  // Lines added after the reader came back are written.
  log.add(line(99999));
  log.flush();
  EXPECT_EQ(pipe.drain(), line(99999));
}

}  // namespace
}  // namespace norvale::api
