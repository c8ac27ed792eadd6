#include "api/http/response.h"

#include <cstddef>
#include <semaphore>

#include "core/log.h"
#include "core/memory.h"

namespace norvale::api::response {
namespace {

// Answers at least this large leave enough freed memory behind to be worth returning.
constexpr size_t kTrimAfter = 1 << 20;

// The envelope of a successful list answer up to its first element.
constexpr char kListHead[] = "{\"success\":true,\"data\":[";
constexpr size_t kListHeadSize = sizeof kListHead - 1;
// The envelope of a successful answer up to its data: the list's head without its "[".
void appendDataHead(std::string& out) { out.append(kListHead, kListHeadSize - 1); }

// A streamed list is written out in pieces of about this size.
constexpr size_t kPieceSize = 64 << 10;

std::string envelope(bool success, const char* key, const Json& value) {
  Json body = Json::object();
  body["success"] = success;
  body[key] = value;
  return text(body);
}

// Long lists rendered at once. Rendering a long list keeps a core busy for a second or
// more; with one at a time, sales always find cores free however many long lists are
// asked for together. A list that fits in one piece never waits.
constexpr std::ptrdiff_t kLongListsAtOnce = 1;
std::counting_semaphore<kLongListsAtOnce> longLists(kLongListsAtOnce);

// A turn at rendering a long list, given up while a piece is written to a slow peer.
class LongListTurn {
 public:
  ~LongListTurn() { release(); }
  void take() {
    if (held_) return;
    longLists.acquire();
    held_ = true;
  }
  void release() {
    if (!held_) return;
    longLists.release();
    held_ = false;
  }

 private:
  bool held_ = false;
};

// The envelope after a page's list: its next cursor and the end.
std::string pageTail(const NextCursor& next) {
  return std::string("\"nextCursor\":") + (next ? text(Json(*next)) : std::string("null")) + "}";
}

// Writes `head` (`{"success":true,"data":[` unless told), the elements `produce` hands over
// (in parts), and the text it gives back to end the answer.
void streamElements(Ctx& ctx, std::function<Result<std::string>(const PartSink& add)> produce,
                    std::string head = kListHead);

// An element sink that hands each element over as one part.
ElementSink wholeElements(const PartSink& add) {
  return [&add](std::string_view element) { return add(element, true); };
}

}  // namespace

std::string text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void JSON(Ctx& ctx, int status, const Json& data) {
  ctx.send(status, "application/json", envelope(status >= 200 && status <= 299, "data", data));
}

void RecordTextAfterCommit(Ctx& ctx, int status, std::function<void(std::string& out)> writeRecord) {
  ctx.sendAfterCommit(status, "application/json", [writeRecord = std::move(writeRecord)] {
    std::string body;
    appendDataHead(body);
    writeRecord(body);
    body += '}';
    return body;
  });
}

void Error(Ctx& ctx, int status, std::string_view message) {
  ctx.send(status, "application/json",
           envelope(status >= 200 && status <= 299, "error", Json::object({{"message", message}})));
}

void StreamList(Ctx& ctx, std::function<Status(const ElementSink& add)> produce) {
  streamElements(ctx, [produce = std::move(produce)](const PartSink& add) -> Result<std::string> {
    NV_TRY(produce(wholeElements(add)));
    return std::string("]}");
  });
}

void StreamPage(Ctx& ctx, std::function<Result<NextCursor>(const ElementSink& add)> produce) {
  StreamPageInParts(ctx, [produce = std::move(produce)](const PartSink& add) { return produce(wholeElements(add)); });
}

void StreamPageInParts(Ctx& ctx, std::function<Result<NextCursor>(const PartSink& add)> produce) {
  streamElements(ctx, [produce = std::move(produce)](const PartSink& add) -> Result<std::string> {
    NV_ASSIGN_OR_RETURN(NextCursor next, produce(add));
    return "]," + pageTail(next);
  });
}

void StreamRecordWithList(Ctx& ctx, std::string_view recordHead,
                          std::function<Result<std::string>(const ElementSink& add)> produce) {
  std::string head;
  appendDataHead(head);
  head += recordHead;
  streamElements(
      ctx,
      [produce = std::move(produce)](const PartSink& add) -> Result<std::string> {
        NV_ASSIGN_OR_RETURN(std::string rest, produce(wholeElements(add)));
        return rest + "}";
      },
      std::move(head));
}

void Page(Ctx& ctx, const Json& rows, const NextCursor& next) {
  std::string body;
  appendDataHead(body);
  body += text(rows);
  body += ',';
  body += pageTail(next);
  const size_t size = body.size();
  ctx.send(200, "application/json", std::move(body));
  if (size >= kTrimAfter) memory::giveBackFreeMemory();
}

namespace {

void streamElements(Ctx& ctx, std::function<Result<std::string>(const PartSink& add)> produce, std::string head) {
  ctx.stream(200, "application/json", [produce = std::move(produce), head](const Ctx::PieceWriter& write) {
    std::string piece(head);
    piece.reserve(kPieceSize + (kPieceSize >> 2));
    size_t written = 0;
    bool first = true, peerGone = false;
    LongListTurn turn;
    const Result<std::string> st = produce([&](std::string_view part, bool startsElement) {
      if (startsElement && !first) piece += ',';
      first = false;
      piece += part;
      if (piece.size() < kPieceSize) return true;
      written += piece.size();
      turn.release();
      peerGone = !write(piece);
      piece.clear();
      if (peerGone) return false;
      turn.take();
      return true;
    });
    turn.release();
    if (!st && !peerGone) log::info("A list answer was cut short: {}", st.error().message());
    if (!st || peerGone) return false;
    piece += *st;
    written += piece.size();
    if (!write(piece)) return false;
    if (written >= kTrimAfter) memory::giveBackFreeMemory();
    return true;
  });
}

}  // namespace

}  // namespace norvale::api::response
