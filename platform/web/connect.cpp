// Connectivity checks in the browser, which has no raw TCP: a request to the endpoint with the
// same limit, whose answer comes back from the page's event loop between frames. It stands in
// for platform/connect.cpp and platform/net.cpp in the web build.
#include <emscripten.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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

}  // namespace

struct ConnectionChecks::Job {
  std::shared_ptr<Reply> reply = std::make_shared<Reply>();
  int request = 0;  // the page's number for the request; 0 for an answer known at once
  bool done() const { return reply->done; }
};

ConnectionChecks::~ConnectionChecks() {
  for (Entry& e : entries_)
    if (!e.job->done() && e.job->request) vexil_request_abort(e.job->request);
}

CheckId ConnectionChecks::add(std::shared_ptr<Job> job, std::thread thread, Answer answer) {
  const CheckId id{next_++};
  entries_.push_back({id, std::move(job), std::move(thread), std::move(answer)});
  return id;
}

CheckId ConnectionChecks::connect(const Endpoint& to, int timeoutMs, Answer answer) {
  if (to.port <= 0 || to.port > 65535 || to.host.empty()) return known(false, std::move(answer));
  auto job = std::make_shared<Job>();
  job->request = nextRequest++;
  requests()[job->request] = job->reply;
  vexil_request_start(job->request, urlFor(to).c_str(), std::max(0, timeoutMs));
  return add(std::move(job), std::thread(), std::move(answer));
}

CheckId ConnectionChecks::known(bool connected, Answer answer) {
  auto job = std::make_shared<Job>();
  job->reply->connected = connected;
  job->reply->done = true;
  return add(std::move(job), std::thread(), std::move(answer));
}

void ConnectionChecks::cancel(CheckId id) {
  for (Entry& e : entries_) {
    if (e.id != id || e.cancelled) continue;
    e.cancelled = true;
    e.answer = nullptr;
    if (!e.job->done() && e.job->request) vexil_request_abort(e.job->request);
  }
  sweep();
}

void ConnectionChecks::sweep() {
  entries_.remove_if([](const Entry& e) { return e.cancelled && e.job->done(); });
}

void ConnectionChecks::deliver(CheckId before) {
  std::vector<CheckId> ready;
  for (const Entry& e : entries_)
    if (!e.cancelled && e.id.value < before.value && e.job->done()) ready.push_back(e.id);
  for (CheckId id : ready) {
    // An answer may have cancelled this one, or asked for new checks.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const Entry& e) { return e.id == id && !e.cancelled; });
    if (it == entries_.end()) continue;
    Answer answer = std::move(it->answer);
    const bool connected = it->job->reply->connected;
    entries_.erase(it);
    if (answer) answer(connected);
  }
  sweep();
}

std::size_t ConnectionChecks::pending() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.cancelled; }));
}

// The browser has no sockets to connect with; the checks above go by request instead.
bool tcpConnectWithTimeout(const std::string&, int, int, int) {
  return false;
}

bool tcpConnectWithTimeout(const std::string& host, int port, int timeoutMs) {
  return tcpConnectWithTimeout(host, port, timeoutMs, -1);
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
