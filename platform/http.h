// HTTP as the game's thread may use it: a request goes out behind the game, and its answer
// comes back on the game's thread from poll(), so that no frame waits on the network.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// A request that names `Content-Encoding: gzip` gives its body plain: the carrier packs it
// behind the game (one that cannot drops the header and sends the body as it is).
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;  // 0: no answer (the server could not be reached), with `error`
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string error;
  // A header's value, by its lower-case name; empty when there is none.
  std::string header(const std::string& lowerName) const {
    for (const auto& [k, v] : headers)
      if (k == lowerName) return v;
    return {};
  }
};

class Http {
 public:
  virtual ~Http() = default;
  using Done = std::function<void(const HttpResponse&)>;
  using Progress = std::function<void(std::size_t got, std::size_t total)>;
  // Sends the request behind the game. `done` runs once, from a later poll(), unless the
  // client is gone first; `progress` as the body comes in.
  virtual void send(HttpRequest request, Done done, Progress progress = {}) = 0;
  // On the game's thread: hands over what has come back.
  virtual void poll() = 0;
  // Ends every transfer under way at once; their answers never come.
  virtual void cancelAll() = 0;
};

}  // namespace plat
