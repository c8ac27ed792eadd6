/*
 * Drives the upload client against a real HTTP server on the loopback address. The handler runs on
 * the server's thread and records what arrived, and the test body reads that record under the same
 * mutex once the upload has returned. One test checks both ends of a successful upload, the other
 * a failure that must happen before any request goes out.
 */
#include "cloud/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "support/temp_dir.h"

namespace norvale {
namespace {

using namespace std::chrono_literals;

// A loopback server that keeps the multipart parts of the uploads it receives.
class UploadSink {
 public:
  UploadSink() {
    server_.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++received_;
      files_ = req.files;
      contentType_ = req.get_header_value("Content-Type");
      res.set_header("X-Upload-Id", "upload-7");
      res.set_content(R"({"ok":true})", "application/json");
    });
    // Binding comes before the thread starts, so the port is already known when url() is called.
    // The loop then waits until the server is running, so a test cannot upload too early.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~UploadSink() {
    // stop() makes listen_after_bind() return; without it the join would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int received_ = 0;
  httplib::MultipartFormDataMap files_;
  std::string contentType_;
};

TEST(HttpClientUpload, SendsTheFileAsOneMultipartPartAndReturnsTheAnswer) {
  testing::TempDir dir;
  const std::string path = dir.file("norvale_backup_1.zip");
  std::string content(200000, '\0');
  // The pattern repeats after 251 bytes, a prime, so a chunk lost or repeated at a power-of-two
  // boundary changes the content. It also includes zero bytes and line breaks, which must survive
  // the multipart body.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 251);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // upload opens it.
  std::ofstream(path, std::ios::binary) << content;

  UploadSink sink;
  cloud::HttpClient http(60s);
  cloud::Context ctx;
  auto got = http.upload(ctx, cloud::FileUpload{.url = sink.url(),
                                                .headers = {{"Content-Type", "application/json"}},
                                                .fieldName = "file",
                                                .fileName = "backup_20250301T061000Z.zip",
                                                .filePath = path});
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, R"({"ok":true})");
  EXPECT_EQ(got->header("x-upload-id"), "upload-7");

  std::lock_guard lock(sink.mutex_);
  // The request was given application/json as its Content-Type, yet the multipart type with its
  // boundary must be what arrives.
  EXPECT_TRUE(sink.contentType_.starts_with("multipart/form-data; boundary=")) << sink.contentType_;
  ASSERT_EQ(sink.files_.count("file"), 1u);
  const auto& part = sink.files_.find("file")->second;
  EXPECT_EQ(part.filename, "backup_20250301T061000Z.zip");
  EXPECT_EQ(part.content_type, "application/octet-stream");
  EXPECT_TRUE(part.content == content);
}

TEST(HttpClientUpload, MissingFileFailsBeforeAnythingIsSent) {
  UploadSink sink;
  cloud::HttpClient http(60s);
  auto got = http.upload(
      cloud::Context(),
      cloud::FileUpload{
          .url = sink.url(), .fieldName = "file", .fileName = "a.zip", .filePath = "/nonexistent/norvale/a.zip"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().stage, cloud::TransportError::Stage::BuildRequest);
  EXPECT_EQ(got.error().message, "open /nonexistent/norvale/a.zip: No such file or directory");
  std::lock_guard lock(sink.mutex_);
  EXPECT_EQ(sink.received_, 0);
}

}  // namespace
}  // namespace norvale
