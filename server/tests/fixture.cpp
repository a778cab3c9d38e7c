/*
 * Runs the outside programs the server's tests depend on and collects what they leave behind. A
 * gtest environment puts one Cluster in the global pointer before the first test and deletes it
 * after the last; each ServerProcess is given that cluster's url, forks the server and has its
 * port by the time the constructor returns. Recorded runs come from the game binary through the
 * shell, and runs() chains them, so that each later run starts from save files an earlier one
 * ended with. Set-up that fails is thrown as std::runtime_error, mostly with the child's own
 * output in the message.
 */
#include "fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "content/devices.h"
#include "platform/replay.h"
#include "server/auth.h"
#include "server/runcheck.h"

namespace vexil::server::testing {

namespace {

// Gives the command's stdout without its trailing newlines. Stderr is captured where the command
// itself ends in 2>&1, which also puts it in the exception's text.
std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  // pclose gives a wait status, so anything but 0 covers a failing exit code as well as a death by
  // signal.
  if (pclose(p) != 0) throw std::runtime_error(command + " failed: " + out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A file that cannot be opened reads as an empty string, which lets the polling loops below look
// at a file before the child has created it.
std::string readFile(const std::filesystem::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ClusterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A server that refuses a body mid-way closes the connection under the client's write.
    ::signal(SIGPIPE, SIG_IGN);
    cluster = new Cluster();
  }
  void TearDown() override {
    delete cluster;
    cluster = nullptr;
  }
};
// Registered while statics are initialised, so it is in place before RUN_ALL_TESTS; gtest owns the
// environment from then on and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

}  // namespace

Cluster* cluster = nullptr;

Cluster::Cluster() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-pg-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
  dir_ = tmpl;
  // Whatever the start command prints becomes the url, stderr included, so on success it has to
  // print the url and nothing more.
  url_ = run(std::string(VEXIL_PG_CLUSTER) + " start " + dir_.string() + " 2>&1");
  // The path is exported as PGPASSFILE, where libpq looks for passwords; servers forked later
  // inherit it, so no password has to stand on their command line.
  passFile_ = (dir_ / "pgpass").string();
  ::setenv("PGPASSFILE", passFile_.c_str(), 1);
}

// A failed stop is swallowed, since a destructor must not throw, and the folder is removed either
// way.
Cluster::~Cluster() {
  try {
    run(std::string(VEXIL_PG_CLUSTER) + " stop " + dir_.string() + " 2>&1");
  } catch (const std::exception&) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// url_ is not read again here, so it stays right as long as the cluster comes back on the same
// address.
void Cluster::restart() {
  run(std::string(VEXIL_PG_CLUSTER) + " restart " + dir_.string());
}

ServerProcess::ServerProcess(const Cluster& db, std::vector<std::string> args) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-server-XXXXXX").string();
  // This descriptor becomes the child's stderr, the file log() reads. Stdout goes to a separate
  // file, which is searched for the port.
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("no log file");
  logFile_ = tmpl;
  const std::string outFile = tmpl + ".out";
  // The verifiers' folders go in one of the test's own: a child killed with its server leaves
  // its folder there, not in the machine's.
  tmp_ = tmpl + ".tmp";
  std::filesystem::create_directories(tmp_);
  std::vector<std::string> argv = {VEXIL_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db",
                                   db.url()};
  // The caller's arguments come after the defaults, so a second --listen follows the one with port
  // 0; a test that needs a fixed port counts on the later one winning.
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    // A test that dies leaves no server behind.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(fd, 2);
    // execv takes mutable, null-terminated pointers; these point into argv's strings, which must
    // stay unchanged until the call.
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    ::execv(a[0], a.data());
    ::_exit(127);
  }
  ::close(fd);
  // 300 looks 50 ms apart give the server about 15 seconds to report its port.
  for (int i = 0; i < 300; ++i) {
    const std::string out = readFile(outFile);
    const auto at = out.find("listening on http://127.0.0.1:");
    // The newline must be there too, or a port caught half written, 451 of 45123, would be taken
    // as whole.
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      port_ = std::stoi(out.substr(at + 30));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("the server did not start: " + log());
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int st = 0;
    // waitpid gives 0 while the child still runs, so this allows about five seconds for an orderly
    // stop before SIGKILL.
    for (int i = 0; i < 100 && ::waitpid(pid_, &st, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &st, 0);
  }
  std::error_code ec;
  std::filesystem::remove(logFile_, ec);
  std::filesystem::remove(logFile_.string() + ".out", ec);
  std::filesystem::remove_all(tmp_, ec);
}

// Reaps the child and sets pid_ to -1, so the destructor sends no signal and just removes the
// files.
void ServerProcess::kill9() {
  ::kill(pid_, SIGKILL);
  int st = 0;
  ::waitpid(pid_, &st, 0);
  pid_ = -1;
}

std::string ServerProcess::log() const {
  return readFile(logFile_);
}

// Each pass counts from the start of the log, so matches written before the call count towards
// `times` as well.
bool ServerProcess::waitFor(const std::string& text, double seconds, int times) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const std::string l = log();
    int seen = 0;
    for (auto at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++seen;
    if (seen >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

MadeRun makeRun(const Files& start, std::uint64_t seed, const std::string& script) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-run-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
  const std::filesystem::path dir = tmpl, data = dir / "data";
  std::filesystem::create_directories(data);
  for (const auto& [name, bytes] : start) std::ofstream(data / name, std::ios::binary) << bytes;
  std::ofstream(dir / "script.txt") << script;
  // The game's own headless run, recorded as the window records one.
  const std::string trace = run(
      std::string(VEXIL_BINARY) + " --headless --device android" + " --date 1781524800 --seed " +
      std::to_string(seed) + " --data-dir " + data.string() + " --script " +
      (dir / "script.txt").string() + " --record " + (dir / "run.vexil-replay").string() + " 2>&1");
  MadeRun m;
  m.replay = readFile(dir / "run.vexil-replay");
  m.endFiles = plat::folderFiles(data, saveNames());
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // The trace has stderr mixed in, so a line that is not JSON is expected; parsing without
    // exceptions lets it be skipped.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || j.value("event", "") != "gameservice") continue;
    const auto& args = j["args"];
    if (j["call"] == "setHighScore")
      m.submits.push_back({args["leaderboard"].get<std::string>(), args["score"].get<long long>()});
    if (j["call"] == "unlockAchievement") m.unlocks.push_back(args["identifier"]);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // Checked after the folder is gone, so a run that was not recorded leaves nothing behind.
  if (m.replay.empty()) throw std::runtime_error("the run was not recorded: " + trace);
  return m;
}

const char* const kGameInput =
    "wait 1500\npress Start Game\nwait 13500\ntap 160 359\nwait 5000\nquit\n";

const Runs& runs() {
  static const Runs r = [] {
    Runs r;
    r.fresh = makeRun({}, 11, "wait 1500\nquit\n");
    // longGame cuts this text at its last "wait 5000" and waits 7000000 ms there instead, which is
    // 1 hour 56 minutes 40 seconds.
    const std::string game = kGameInput;
    // A seed whose game lives long enough to win an achievement: the game's own rules pick
    // which, so the seed is looked for rather than fixed.
    std::uint64_t seed = 1;
    for (; seed <= 64; ++seed) {
      r.game = makeRun(r.fresh.endFiles, seed, game);
      if (!r.game.unlocks.empty() && !r.game.submits.empty()) break;
    }
    r.gameSeed = seed;
    r.after = makeRun(r.game.endFiles, seed + 1, "wait 1500\nquit\n");
    // Near the two hours the server plays at most.
    r.longGame = makeRun(r.fresh.endFiles, seed,
                         game.substr(0, game.rfind("wait 5000")) + "wait 7000000\nquit\n");
    return r;
  }();
  return r;
}

std::string gzip(const std::string& text) {
  // A window of 15 bits plus 16 asks zlib for a gzip header and trailer in place of its own.
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // deflateBound is the worst case for this stream, so one deflate call with Z_FINISH has room to
  // complete; the string is cut to the real length afterwards.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace vexil::server::testing
