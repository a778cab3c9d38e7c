/*
 * Carries requests to a worker thread and brings their outcomes back to the thread that calls
 * poll(). send() keeps the callbacks in waiting_ under a new id and queues the request; the worker
 * feeds it to libcurl's multi handle and posts events that bear the id; poll() finds the callbacks
 * by it. The queues and the cancel flag cross threads under one mutex, and stop is atomic.
 * waiting_ and next_ have no lock, so send(), poll() and cancelAll() belong on one thread. An
 * event whose id is no longer in waiting_ is dropped, which silences whatever a cancelled transfer
 * still posts.
 */
#include "platform/desktop/curlhttp.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

namespace {

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// The gzip stream of a body; none when zlib fails, which leaves the request unsent.
std::optional<std::string> gzip(const std::string& text) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer in place of its
  // own.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  // Room for the worst case, so a single deflate call can finish the stream. Any result but
  // Z_STREAM_END below therefore counts as failure.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (r != Z_STREAM_END) return std::nullopt;
  return out;
}

bool namesGzip(const HttpRequest& r) {
  for (const auto& [k, v] : r.headers)
    if (lower(k) == "content-encoding" && lower(trim(v)) == "gzip") return true;
  return false;
}

}  // namespace

// What goes between the game's thread and the worker.
struct CurlHttp::Shared {
  // Holds an id and no callback, so the worker never runs or frees the caller's functions. got and
  // total matter for progress, response only when done.
  struct Event {
    std::uint64_t id = 0;
    bool done = false;  // else progress
    std::size_t got = 0, total = 0;
    HttpResponse response;
  };
  std::mutex m;
  std::deque<std::pair<std::uint64_t, HttpRequest>> incoming;
  std::deque<Event> events;
  bool cancel = false;
  std::atomic<bool> stop{false};
  // Driven by the worker alone while it runs; other threads only call curl_multi_wakeup on it,
  // which libcurl allows.
  CURLM* multi = nullptr;

  void post(Event e) {
    std::lock_guard lock(m);
    events.push_back(std::move(e));
  }
};

namespace {

// libcurl keeps raw pointers to this object and its body, so it lives on the heap and stays put
// until its handle has left the multi handle.
struct Transfer {
  std::uint64_t id = 0;
  HttpRequest request;
  curl_slist* headers = nullptr;
  HttpResponse response;
  std::size_t told = 0;  // bytes last told as progress
  const std::atomic<bool>* stop = nullptr;
  std::function<void(std::size_t got, std::size_t total)> progress;
  CURL* easy = nullptr;
  ~Transfer() {
    // The handle goes before the header list, which it still refers to.
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* to) {
  static_cast<Transfer*>(to)->response.body.append(data, size * n);
  // Any other count would make libcurl fail the transfer.
  return size * n;
}

std::size_t header(char* data, std::size_t size, std::size_t n, void* to) {
  auto& r = static_cast<Transfer*>(to)->response;
  const std::string line(data, size * n);
  // A status line begins another answer (after a 100 Continue): its headers replace the last.
  if (line.rfind("HTTP/", 0) == 0) {
    r.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    r.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
  }
  return size * n;
}

int xfer(void* to, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(to);
  // A non-zero return aborts the transfer, so shutdown need not wait for a long download.
  if (t.stop->load()) return 1;
  // libcurl calls this again and again even when nothing has arrived; only a changed count is
  // posted. A total of 0 means the size is not known.
  if (dlnow > 0 && static_cast<std::size_t>(dlnow) != t.told) {
    t.told = static_cast<std::size_t>(dlnow);
    t.progress(t.told, static_cast<std::size_t>(std::max<curl_off_t>(dltotal, 0)));
  }
  return 0;
}

}  // namespace

CurlHttp::CurlHttp() : shared_(std::make_shared<Shared>()) {
  // Before any thread: libcurl's global set-up is not thread-safe.
  static const bool once = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)once;
  shared_->multi = curl_multi_init();
  worker_ = std::thread([s = shared_] {
    std::vector<std::unique_ptr<Transfer>> live;
    // Removal has to come first: erasing destroys the Transfer, which cleans up the handle.
    const auto drop = [&](Transfer* t) {
      curl_multi_remove_handle(s->multi, t->easy);
      std::erase_if(live, [t](const auto& p) { return p.get() == t; });
    };
    while (!s->stop) {
      std::deque<std::pair<std::uint64_t, HttpRequest>> fresh;
      bool cancel = false;
      {
        std::lock_guard lock(s->m);
        // Queue and flag are taken under one lock, and cancelAll() empties the queue as it sets
        // the flag. Whatever is in fresh alongside a cancel was thus sent after it, and is started
        // once the old transfers are dropped.
        fresh.swap(s->incoming);
        std::swap(cancel, s->cancel);
      }
      if (cancel)
        while (!live.empty()) drop(live.front().get());
      for (auto& [id, request] : fresh) {
        auto t = std::make_unique<Transfer>();
        t->id = id;
        t->stop = &s->stop;
        t->progress = [s, id = t->id](std::size_t got, std::size_t total) {
          s->post({.id = id, .got = got, .total = total});
        };
        t->request = std::move(request);
        if (namesGzip(t->request)) {
          auto packed = gzip(t->request.body);
          if (!packed) {
            HttpResponse r;
            r.error = "the request could not be packed";
            // Failures before the transfer starts also end in a done event, or the caller would
            // never get an answer.
            s->post({.id = id, .done = true, .response = std::move(r)});
            continue;
          }
          t->request.body = std::move(*packed);
        }
        CURL* c = t->easy = curl_easy_init();
        if (!c) {
          HttpResponse r;
          r.error = "no transfer could be made";
          s->post({.id = id, .done = true, .response = std::move(r)});
          continue;
        }
        for (const auto& [k, v] : t->request.headers)
          t->headers = curl_slist_append(t->headers, (k + ": " + v).c_str());
        // A body is sent whole, never after a 100 Continue that a server may not send.
        t->headers = curl_slist_append(t->headers, "Expect:");
        curl_easy_setopt(c, CURLOPT_URL, t->request.url.c_str());
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, t->request.method.c_str());
        if (t->request.method != "GET" && t->request.method != "HEAD") {
          // libcurl does not copy these bytes, so the body must be packed before this point and
          // left alone after it. The size is given because gzip data may contain zero bytes.
          curl_easy_setopt(c, CURLOPT_POSTFIELDS, t->request.body.data());
          curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(t->request.body.size()));
        }
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, t->headers);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
        // A slow network may take long over a replay, but a stalled one is given up.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Less than one byte a second for 30 seconds ends the transfer with an error; there is no
        // limit on its whole length.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
        // Keeps libcurl from using signals for its timeouts, which does not go with several
        // threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Without this xfer is never called, and both progress and the quick stop are lost.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, xfer);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, t.get());
        curl_easy_setopt(c, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_multi_add_handle(s->multi, c);
        live.push_back(std::move(t));
      }
      int running = 0;
      curl_multi_perform(s->multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(s->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (!t) continue;
        HttpResponse r = std::move(t->response);
        // CURLE_OK means only that the exchange was completed: a 404 arrives as status 404 with no
        // error. After a failure the partial body and headers are thrown away.
        if (msg->data.result == CURLE_OK) {
          curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
        } else {
          r = HttpResponse{};
          r.error = curl_easy_strerror(msg->data.result);
        }
        s->post({.id = t->id, .done = true, .response = std::move(r)});
        // Last, since removing the handle makes msg invalid and destroys the Transfer that t
        // points to.
        drop(t);
      }
      // Sleeps until a socket is ready or someone calls curl_multi_wakeup, and for a second at
      // most.
      curl_multi_poll(s->multi, nullptr, 0, 1000, nullptr);
    }
    while (!live.empty()) drop(live.front().get());
  });
}

CurlHttp::~CurlHttp() {
  // The flag is set before the wake-up, so the woken worker sees it. The multi handle is freed
  // only after the join, as the worker still takes its transfers out of it on the way out.
  // Requests under way get no answer.
  shared_->stop = true;
  curl_multi_wakeup(shared_->multi);
  worker_.join();
  curl_multi_cleanup(shared_->multi);
}

void CurlHttp::send(HttpRequest request, Done done, Progress progress) {
  const std::uint64_t id = next_++;
  waiting_[id] = {std::move(done), std::move(progress)};
  {
    std::lock_guard lock(shared_->m);
    shared_->incoming.emplace_back(id, std::move(request));
  }
  curl_multi_wakeup(shared_->multi);
}

void CurlHttp::poll() {
  std::deque<Shared::Event> events;
  {
    std::lock_guard lock(shared_->m);
    // Swapped out so the callbacks run without the lock: one that calls send() would otherwise
    // lock the same mutex twice.
    events.swap(shared_->events);
  }
  for (auto& e : events) {
    auto it = waiting_.find(e.id);
    if (it == waiting_.end()) continue;
    if (!e.done) {
      if (it->second.progress) it->second.progress(e.got, e.total);
      continue;
    }
    // Out of the table before it is called: an answer may send the next request.
    Done done = std::move(it->second.done);
    waiting_.erase(it);
    if (done) done(e.response);
  }
}

// No Done is called for what is cancelled. The worker may still post events until it sees the
// flag, but their ids are gone from waiting_ and are not used again.
void CurlHttp::cancelAll() {
  waiting_.clear();
  {
    std::lock_guard lock(shared_->m);
    shared_->incoming.clear();
    shared_->events.clear();
    shared_->cancel = true;
  }
  curl_multi_wakeup(shared_->multi);
}

}  // namespace plat
