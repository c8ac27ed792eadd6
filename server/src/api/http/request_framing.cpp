/*
 * Works out from a request's head how its body ends and records that in Framing. readHead takes
 * the method from the request line, walks the header lines up to the blank one, then picks the
 * body kind from the method and the first Content-Length and Transfer-Encoding. It reads
 * headLength but does not set it, so the caller must do so first.
 */
#include "api/http/request_framing.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "core/text.h"

namespace norvale::api::conn {

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

void Framing::readHead(std::string_view head) {
  size_t at = head.find('\n');
  const std::string_view requestLine = head.substr(0, at);
  const std::string_view method = requestLine.substr(0, requestLine.find(' '));
  std::optional<std::string_view> declared, encoding;
  while (at != std::string_view::npos && at + 1 < head.size()) {
    const size_t from = at + 1;
    at = head.find('\n', from);
    // Trimming drops the carriage return too, so a bare CRLF line comes out empty and ends the
    // headers.
    const std::string_view line = trimmed(head.substr(from, at == std::string_view::npos ? at : at - from));
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
    // The library reads the first of a repeated header.
    if (text::equalsIgnoreCase(name, "Content-Length")) {
      if (!declared) declared = value;
    } else if (text::equalsIgnoreCase(name, "Transfer-Encoding")) {
      if (!encoding) encoding = value;
    } else if (text::equalsIgnoreCase(name, "Expect")) {
      expectsContinue = expectsContinue || value == "100-continue";
    }
  }
  const bool carriesBody = method == "POST" || method == "PUT" || method == "PATCH" || method == "PRI" ||
                           (method == "DELETE" && declared);
  // A GET that declares "Content-Length: 5" still gets None; for methods that carry a body,
  // chunked outranks a declared length.
  if (!carriesBody || (!declared && !encoding && method != "PRI")) {
    body = Body::None;
  } else if (encoding && text::equalsIgnoreCase(*encoding, "chunked")) {
    body = Body::Chunked;
  } else if (declared) {
    body = Body::Length;
    length = std::strtoull(std::string(*declared).c_str(), nullptr, 10);
  } else {
    // Reached by PRI with neither header, or by an encoding other than chunked without a length.
    body = Body::UntilClose;
  }
  chunkAt = headLength;
}

}  // namespace norvale::api::conn
