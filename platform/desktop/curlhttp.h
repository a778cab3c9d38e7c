// HTTP for the window and the headless runner: libcurl on a thread of its own, so that no
// frame waits on a connect, a slow server or the packing of a run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <thread>

#include "platform/http.h"

namespace plat {

// Every transfer runs on one worker thread through libcurl's multi interface, so a long
// download never holds up a short request. A request that names `Content-Encoding: gzip` is
// given with its body plain: it is packed on the worker.
class CurlHttp : public Http {
 public:
  CurlHttp();
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  void send(HttpRequest request, Done done, Progress progress = {}) override;
  void poll() override;
  void cancelAll() override;

 private:
  struct Shared;
  struct Waiting {
    Done done;
    Progress progress;
  };
  std::shared_ptr<Shared> shared_;
  std::map<std::uint64_t, Waiting> waiting_;
  std::uint64_t next_ = 1;
  std::thread worker_;
};

}  // namespace plat
