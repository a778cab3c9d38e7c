// Connectivity checks in the browser, which has no raw TCP: a request to the endpoint with the
// same limit, whose answer comes back from the page's event loop between frames: the page's
// side of the checks that platform/desktop/ makes with sockets.
#include <emscripten.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "platform/connect.h"

namespace plat {

namespace {

struct Reply {
  bool done = false;
  bool connected = false;
};

// Requests under way by the page's number. A reply whose check went away is no longer held
// when the answer comes, and the answer is dropped.
std::map<int, std::weak_ptr<Reply>>& requests() {
  static std::map<int, std::weak_ptr<Reply>> r;
  return r;
}
int nextRequest = 1;

// Any answer at all counts, an error page too: it came over a connection. Only the network
// failing, or the limit passing, counts as none. no-cors lets any origin answer.
// clang-format off
EM_JS(void, vexil_request_start, (int id, const char* url, int timeoutMs), {
  const abort = new AbortController();
  const timer = setTimeout(function() { abort.abort(); }, timeoutMs);
  Module.vexilRequests = Module.vexilRequests || {};
  Module.vexilRequests[id] = abort;
  fetch(UTF8ToString(url), {mode: 'no-cors', cache: 'no-store', signal: abort.signal})
    .then(function() { return 1; }, function() { return 0; })
    .then(function(ok) {
      clearTimeout(timer);
      delete Module.vexilRequests[id];
      Module._vexil_request_done(id, ok);
    });
});

EM_JS(void, vexil_request_abort, (int id), {
  const abort = Module.vexilRequests && Module.vexilRequests[id];
  if (abort) abort.abort();
});
// clang-format on

std::string urlFor(const Endpoint& to) {
  const std::string host = to.host.find(':') != std::string::npos ? "[" + to.host + "]" : to.host;
  if (to.port == 443) return "https://" + host + "/";
  return "http://" + host + ":" + std::to_string(to.port) + "/";
}

// A request of the page's; its answer comes from the page's event loop between frames.
struct RequestJob : CheckJob {
  bool done() const override { return reply->done; }
  bool connected() const override { return reply->connected; }
  void stop() override {
    if (!reply->done) vexil_request_abort(request);
  }
  std::shared_ptr<Reply> reply = std::make_shared<Reply>();
  int request = 0;  // the page's number for the request
};

}  // namespace

CheckId ConnectionChecks::connect(const Endpoint& to, int timeoutMs, Answer answer) {
  if (to.port <= 0 || to.port > 65535 || to.host.empty()) return known(false, std::move(answer));
  auto job = std::make_shared<RequestJob>();
  job->request = nextRequest++;
  requests()[job->request] = job->reply;
  vexil_request_start(job->request, urlFor(to).c_str(), std::max(0, timeoutMs));
  return add(std::move(job), std::thread(), std::move(answer));
}

}  // namespace plat

extern "C" EMSCRIPTEN_KEEPALIVE void vexil_request_done(int id, int ok) {
  auto& r = plat::requests();
  auto it = r.find(id);
  if (it == r.end()) return;
  if (auto reply = it->second.lock()) {
    reply->connected = ok != 0;
    reply->done = true;
  }
  r.erase(it);
}
