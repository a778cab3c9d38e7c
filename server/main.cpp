// vexil-server: the online game service. Serves the API, applies the migrations at start and
// runs verifier workers; with --verify-child it is one verifier's child, playing one replay.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "server/api.h"
#include "server/db.h"
#include "server/play.h"
#include "server/store.h"
#include "server/verifier.h"

namespace {

// Printed to standard output for --help, and to standard error after a complaint about an option.
const char* kUsage =
    "usage: vexil-server [--listen HOST:PORT] [--db URL] [--workers N] [--threads N]\n"
    "                    [--lease SECONDS] [--cpu SECONDS] [--assets DIR] [--migrations DIR]\n"
    "                    [--address-rate N] [--player-rate N] [--register-rate N]\n"
    "  --db names the PostgreSQL database (a libpq URL; default $VEXIL_DB); the password\n"
    "  comes from libpq's own places (PGPASSFILE, ~/.pgpass), never the command line.\n"
    "  --listen 127.0.0.1:0 takes a free port; the address is printed once it listens.\n";

// The first source that answers wins: the --assets value, then VEXIL_DATA_DIR, both taken without
// a look inside. The other places count only when they hold the font file. They hang on the
// executable's own folder, not the working one, so /opt/bin/vexil-server tries /opt/share/vexil
// first. An empty path means nothing was found.
std::filesystem::path findAssets(std::filesystem::path given) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("VEXIL_DATA_DIR"); env && *env) return env;
  std::error_code ec;
  const auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (const auto& root : {dir / ".." / "share" / "vexil", dir / ".." / "assets",
                           std::filesystem::path(VEXIL_ASSET_DIR)})
    if (std::filesystem::exists(root / "fonts" / "JosefinSans-Regular.ttf", ec))
      return root.lexically_normal();
  return {};
}

// The library listens with a backlog of 5, built into it: a burst of new connections beyond
// that loses SYNs, which clients only send again a second later. Linux takes a second listen()
// on the same socket as a new backlog.
void widenBacklog(int port) {
  // Descriptors 0 to 2 are the standard streams. A listening socket numbered 1024 or higher is not
  // reached and keeps its backlog.
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int listening = 0;
    socklen_t optLen = sizeof listening;
    // Numbers that are closed or belong to plain files fail here and are passed over.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) continue;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) != 0 || !listening)
      continue;
    // The port is stored in network byte order, so ntohs comes before comparing. Other address
    // families get -1, which no bound port equals.
    const int p = a.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port)
                  : a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                            : -1;
    if (p == port) ::listen(fd, SOMAXCONN);
  }
}

// stod stops at the first character it cannot read, so used tells whether the whole text was a
// number: "15s" reads 15 but uses 2 of 3 characters and is refused. Empty or overflowing text
// throws and gives false; a negative value or NaN fails the comparison. out may have changed even
// when the answer is false.
bool number(const std::string& v, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(v, &used);
    return used == v.size() && out >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Gives 2 for a bad command line, 1 for a failed start and 0 after --help or an ordered stop; a
// child gives verifyChildMain's own status.
int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:8390", db, migrations = VEXIL_SERVER_MIGRATIONS;
  std::filesystem::path assets;
  bool child = false;
  vexil::server::ApiOptions api;
  vexil::server::Verifiers::Options verifiers;
  // Read before the options, so that --db overrides it.
  if (const char* env = std::getenv("VEXIL_DB")) db = env;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The two options without a value are handled before the check that a value follows.
    if (a == "--verify-child") {
      child = true;
      continue;
    }
    if (a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= argc) {
      std::cerr << "vexil-server: " << a << " needs a value\n" << kUsage;
      return 2;
    }
    const std::string v = argv[++i];
    double n = 0;
    // Tried on every value; an option that needs a number tests the result, so "--cpu abc" matches
    // no branch and ends in the error at the bottom. A rate sets its burst too: --address-rate 5
    // allows 20 saved up, --player-rate 5 allows 30.
    const bool isNumber = number(v, n);
    if (a == "--listen")
      listen = v;
    else if (a == "--db")
      db = v;
    else if (a == "--assets")
      assets = v;
    else if (a == "--migrations")
      migrations = v;
    else if (a == "--workers" && isNumber)
      verifiers.workers = int(n);
    else if (a == "--threads" && isNumber && n >= 1)
      api.threads = int(n);
    else if (a == "--lease" && isNumber && n >= 1)
      verifiers.leaseSeconds = int(n);
    else if (a == "--cpu" && isNumber && n >= 1)
      verifiers.limits.cpuSeconds = int(n);
    else if (a == "--address-rate" && isNumber)
      api.addressRate = n, api.addressBurst = 4 * n;
    else if (a == "--player-rate" && isNumber)
      api.playerRate = n, api.playerBurst = 6 * n;
    else if (a == "--register-rate" && isNumber)
      api.registerRate = n, api.registerBurst = 100 * n;
    else {
      std::cerr << "vexil-server: unknown option or value \"" << a << " " << v << "\"\n" << kUsage;
      return 2;
    }
  }
  assets = findAssets(assets);
  if (assets.empty()) {
    std::cerr << "vexil-server: cannot find the game's data; name it with --assets\n";
    return 1;
  }
  // The child leaves here because it needs no address, database or signal thread, only the assets.
  if (child) return vexil::server::verifyChildMain(assets);
  // The last colon splits host from port, so a host with colons of its own stays whole: "::1:8390"
  // gives "::1" and "8390".
  const auto colon = listen.rfind(':');
  double port = 0;
  if (colon == std::string::npos || !number(listen.substr(colon + 1), port) || port > 65535) {
    std::cerr << "vexil-server: --listen is HOST:PORT\n";
    return 2;
  }
  if (db.empty()) {
    std::cerr << "vexil-server: name the database with --db URL or VEXIL_DB\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT go to one thread that stops the server safely: blocked here, before
  // any other thread is made, so that every thread inherits the mask.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  // Stays null until the server is ready to serve; servingLock guards it between main and the
  // signal thread.
  httplib::Server* serving = nullptr;
  std::mutex servingLock;
  // sigwait takes the signals blocked above. Before serving is set there is nothing to stop, so
  // the process ends at once, even in the middle of waiting for the database.
  std::thread([&, stops] {
    int sig = 0;
    sigwait(&stops, &sig);
    std::lock_guard lock(servingLock);
    if (serving)
      serving->stop();
    else
      std::_Exit(0);
  }).detach();
  // With 8 API threads and 2 workers this allows 8 + 4 + 2 = 14 connections.
  vexil::server::Pool pool(db, api.threads + verifiers.workers * 2 + 2);
  // Only an unreachable database is worth waiting for: up to 30 pauses of a second, then the 31st
  // failure ends the start. Trying again is harmless to migrations already applied, which
  // migrate() skips by version.
  for (int tries = 0;; ++tries) {
    try {
      vexil::server::migrate(pool, migrations);
      break;
    } catch (const vexil::server::DbUnavailable& e) {
      if (tries >= 30) {
        std::cerr << "vexil-server: " << e.what() << "\n";
        return 1;
      }
      ::sleep(1);
    } catch (const std::exception& e) {
      std::cerr << "vexil-server: the migrations failed: " << e.what() << "\n";
      return 1;
    }
  }
  vexil::server::Store store(pool);
  httplib::Server server;
  vexil::server::installApi(server, store, api);
  const std::string host = listen.substr(0, colon);
  // Port 0 lets the system choose, and bound then holds the port it chose. Both ways of binding
  // report failure as a negative number.
  int bound = int(port);
  if (bound == 0)
    bound = server.bind_to_any_port(host);
  else if (!server.bind_to_port(host, bound))
    bound = -1;
  if (bound < 0) {
    std::cerr << "vexil-server: cannot listen on " << listen << "\n";
    return 1;
  }
  // Needs the bound port and a socket that already exists, so it comes after binding.
  widenBacklog(bound);
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  // Host name and process id together tell this process's leases from those of other servers on
  // the same database.
  verifiers.owner = std::string(name) + ":" + std::to_string(::getpid());
  verifiers.self = std::filesystem::read_symlink("/proc/self/exe");
  verifiers.assets = assets;
  // Declared after pool and store, so it is destroyed before them when main returns.
  vexil::server::Verifiers workers(store, verifiers);
  {
    std::lock_guard lock(servingLock);
    serving = &server;
  }
  // Flushed because the next call blocks, and whoever started the server may be waiting to read
  // the port.
  std::cout << "vexil-server: listening on http://" << host << ":" << bound << "\n" << std::flush;
  server.listen_after_bind();
  return 0;
}
