/*
 * Hands HTTP requests to the page's script under a number and brings the outcome back in two
 * steps. The page calls the exported functions at the end, which look the number up in owners()
 * and queue an event on the client that sent it; poll() later runs the callbacks. A client's
 * transfers_ keeps the callbacks until the answer is handed over, and events_ keeps what came in
 * since the last poll(), so a client that is not polled hears nothing.
 */
#include "platform/web/http.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <utility>

namespace plat {

namespace {

// Every request of the page by its number, whichever client sent it: the page's answers come
// by number, and one whose client has gone finds none.
std::map<int, PageHttp*>& owners() {
  static std::map<int, PageHttp*> o;
  return o;
}
// Shared by all clients and not reset by cancelAll(), so a late answer to a cancelled request is
// not taken for a newer one's.
int nextId = 1;

// clang-format off
EM_JS(void, vexil_http_send, (int id, const char* method, const char* url, const char* headers,
                              const char* body, int length), {
  const request = {
    method: UTF8ToString(method),
    url: UTF8ToString(url),
    headers: JSON.parse(UTF8ToString(headers)),
    body: HEAPU8.slice(body, body + length),
  };
  Module.vexilHttp.send(id, request, function(id, got, total) {
    Module._vexil_http_progress(id, got, total);
  }, function(id, a) {
    const heads = JSON.stringify(a.headers);
    const place = function(bytes) {
      // At least one byte, so that an empty body or error still has a place of its own. The heap
      // view is read after the allocation, which may have grown the memory and replaced it.
      const ptr = Module._malloc(Math.max(1, bytes.length));
      HEAPU8.set(bytes, ptr);
      return ptr;
    };
    const enc = new TextEncoder();
    const body = place(a.body);
    const h = place(enc.encode(heads));
    const e = place(enc.encode(a.error));
    // The lengths are those of the encoded bytes, not of the script's strings: "é" is one
    // character there but two bytes here.
    Module._vexil_http_answer(id, a.status, h, enc.encode(heads).length, body, a.body.length, e,
                              enc.encode(a.error).length);
    Module._free(body);
    Module._free(h);
    Module._free(e);
  });
});

EM_JS(void, vexil_http_cancel, (int id), {
  Module.vexilHttp.cancel(id);
});
// clang-format on

}  // namespace

PageHttp::~PageHttp() {
  cancelAll();
}

void PageHttp::send(HttpRequest request, Done done, Progress progress) {
  const int id = nextId++;
  transfers_[id] = {std::move(done), std::move(progress)};
  owners()[id] = this;
  const nlohmann::json headers = request.headers;
  // The header text lives only for this call; the glue copies the strings and the body before it
  // returns, so `request` may go too.
  vexil_http_send(id, request.method.c_str(), request.url.c_str(), headers.dump().c_str(),
                  request.body.data(), static_cast<int>(request.body.size()));
}

void PageHttp::poll() {
  // An answer's `done` may send again, or cancel: what it adds waits for the next poll().
  std::deque<Event> events = std::exchange(events_, {});
  for (Event& e : events) {
    auto it = transfers_.find(e.id);
    // A callback earlier in this batch may have called cancelAll(), which empties transfers_ but
    // not the local batch.
    if (it == transfers_.end()) continue;
    if (!e.end) {
      if (it->second.progress) it->second.progress(e.got, e.total);
      continue;
    }
    // Taken out and erased before the call, as `done` may change transfers_ by sending or
    // cancelling.
    Done done = std::move(it->second.done);
    transfers_.erase(it);
    if (done) done(e.response);
  }
}

void PageHttp::cancelAll() {
  for (const auto& [id, t] : transfers_) {
    owners().erase(id);
    vexil_http_cancel(id);
  }
  transfers_.clear();
  events_.clear();
}

void PageHttp::progressed(int id, std::size_t got, std::size_t total) {
  // Only the newest count matters to a progress bar: one a round at most.
  if (!events_.empty() && events_.back().id == id && !events_.back().end) {
    events_.back().got = got;
    events_.back().total = total;
    return;
  }
  events_.push_back({.id = id, .got = got, .total = total});
}

void PageHttp::answered(int id, HttpResponse response) {
  // The transfer itself stays, and counts in pending(), until poll() hands the answer over.
  owners().erase(id);
  events_.push_back({.id = id, .end = true, .response = std::move(response)});
}

}  // namespace plat

extern "C" EMSCRIPTEN_KEEPALIVE void vexil_http_progress(int id, double got, double total) {
  auto& o = plat::owners();
  auto it = o.find(id);
  if (it != o.end())
    it->second->progressed(id, static_cast<std::size_t>(got), static_cast<std::size_t>(total));
}

extern "C" EMSCRIPTEN_KEEPALIVE void vexil_http_answer(int id, int status, const char* headers,
                                                       int headersLength, const char* body,
                                                       int bodyLength, const char* error,
                                                       int errorLength) {
  auto& o = plat::owners();
  auto it = o.find(id);
  if (it == o.end()) return;
  plat::HttpResponse r;
  r.status = status;
  r.body.assign(body, static_cast<std::size_t>(bodyLength));
  r.error.assign(error, static_cast<std::size_t>(errorLength));
  // With exceptions off, unreadable text gives a value that is no array, and the answer goes on
  // without headers.
  const nlohmann::json h = nlohmann::json::parse(
      std::string(headers, static_cast<std::size_t>(headersLength)), nullptr, false);
  if (h.is_array()) {
    for (const auto& pair : h) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        r.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  it->second->answered(id, std::move(r));
}
