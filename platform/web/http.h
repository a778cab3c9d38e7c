// HTTP in the page: requests over the browser's fetch (web/http.js), their answers and progress
// taken in from the page's event loop and handed to the game from poll(), on its one thread.
#pragma once

#include <deque>
#include <map>

#include "platform/http.h"

namespace plat {

class PageHttp : public Http {
 public:
  PageHttp() = default;
  ~PageHttp() override;
  PageHttp(const PageHttp&) = delete;
  PageHttp& operator=(const PageHttp&) = delete;

  void send(HttpRequest request, Done done, Progress progress = {}) override;
  void poll() override;
  void cancelAll() override;

  // Requests whose answer has not been handed over yet.
  std::size_t pending() const { return transfers_.size(); }

  // From the page (web/http.js), between frames: kept until the next poll().
  void progressed(int id, std::size_t got, std::size_t total);
  void answered(int id, HttpResponse response);

 private:
  struct Transfer {
    Done done;
    Progress progress;
  };
  struct Event {
    int id = 0;
    bool end = false;
    std::size_t got = 0, total = 0;
    HttpResponse response;
  };
  std::map<int, Transfer> transfers_;
  std::deque<Event> events_;
};

}  // namespace plat
