/*
 * Turns HTTP requests under /v1 into calls on the store and answers them, mostly in JSON.
 * installApi builds one Context, shared by the routes, which holds the store and the rate
 * limiters. guarded wraps a handler so that the helpers can refuse by throwing an ApiError from
 * any depth. Handlers check the path first, then the caller where the route needs one, then the
 * body, and call the store last. Replies the library makes by itself go through the handlers set
 * at the top of installApi.
 */
#include "server/api.h"

#include <iostream>

#include "server/auth.h"
#include "server/runcheck.h"

namespace vexil::server {

namespace {

// A refusal with its code for programs and its message for people.
struct ApiError {
  int status;
  std::string code, message;
};

// Invalid UTF-8 in a string is replaced, since a plain dump would throw on it. That matters most
// for calls from guarded's catch clauses, where a throw would leave guarded.
void sendJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                  "application/json");
}

void sendError(httplib::Response& res, const ApiError& e) {
  if (e.status == 429) res.set_header("Retry-After", "1");
  sendJson(res, e.status, {{"code", e.code}, {"message", e.message}});
}

// Up to 18 digits, at most 999999999999999999, fit a long long, so stoll cannot overflow. A
// leading zero is refused, which gives an id one spelling: "7" passes, while "07", "0" and "-7"
// answer like an unknown player.
long long idIn(const std::string& text) {
  if (text.empty() || text.size() > 18 || text[0] == '0')
    throw ApiError{404, "not_found", "no such player"};
  for (char c : text)
    if (c < '0' || c > '9') throw ApiError{404, "not_found", "no such player"};
  return std::stoll(text);
}

// The pool's threads use this at the same time, so whatever is added here must bear concurrent
// calls. The store is held by reference and must outlive the server's handlers.
struct Context {
  Store& store;
  ApiOptions options;
  // byAddress and registrations are keyed by the remote address, byPlayer by the id in decimal.
  RateLimiter byAddress, byPlayer, registrations;

  explicit Context(Store& s, const ApiOptions& o)
      : store(s),
        options(o),
        byAddress(o.addressRate, o.addressBurst),
        byPlayer(o.playerRate, o.playerBurst),
        registrations(o.registerRate, o.registerBurst) {}

  // The player the bearer token names; a wrong or missing one is refused.
  long long authenticate(const httplib::Request& req) {
    // A malformed header ends here, without a query to the store.
    const auto secret = bearer(req.get_header_value("Authorization"));
    if (!secret)
      throw ApiError{401, "unauthorized", "this needs the player's secret as a bearer token"};
    const auto id = store.playerBySecret(*secret);
    if (!id) throw ApiError{401, "unauthorized", "the token is no player's secret"};
    // The id is known only after the lookup, so a wrong token costs the address's allowance and no
    // player's. A player calling from several addresses draws on one allowance.
    if (!byPlayer.take(std::to_string(*id)))
      throw ApiError{429, "rate_limited", "too many requests from this player: wait a moment"};
    return *id;
  }
  // 401 means the caller is unknown, 403 that it is another player. An id that no player has also
  // gives 403 here, as existence is not looked up.
  long long owner(const httplib::Request& req, long long player) {
    const long long me = authenticate(req);
    if (me != player) throw ApiError{403, "forbidden", "only the player can change this"};
    return me;
  }
};

// Runs a handler with the rules every route keeps: the address's rate limit, JSON errors,
// a database that is away answered as such, and nothing of a fault's text sent out.
template <typename F>
auto guarded(std::shared_ptr<Context> ctx, F f) {
  // ctx and f are captured by value: installApi returns before the first request, and the routes'
  // copies keep the Context alive.
  return [ctx, f](const httplib::Request& req, httplib::Response& res) {
    try {
      // Taken outside the loop, so a retried request counts once against its address.
      if (!ctx->byAddress.take(req.remote_addr))
        throw ApiError{429, "rate_limited", "too many requests from this address: wait a moment"};
      // Attempt 0 swallows a DbUnavailable and goes round; attempt 1 rethrows it to the outer
      // clause, which answers 503. Other exceptions leave the loop at once.
      for (int attempt = 0;; ++attempt) {
        try {
          // The second attempt starts f from the beginning, so the checks and limiter takes inside
          // it run again.
          f(*ctx, req, res);
          break;
        } catch (const DbUnavailable&) {
          // Connections dropped by a database restart come back on the next take.
          if (attempt >= 1) throw;
        }
      }
    } catch (const ApiError& e) {
      // ApiError does not derive from std::exception, so without this clause a refusal would pass
      // the ones below and end as a 500.
      sendError(res, e);
    } catch (const DbUnavailable& e) {
      std::cerr << "vexil-server: " << e.what() << "\n";
      sendError(res, {503, "unavailable", "the service cannot reach its store: try again soon"});
    } catch (const std::exception& e) {
      std::cerr << "vexil-server: " << req.method << " " << req.path << ": " << e.what() << "\n";
      sendError(res, {500, "internal", "the service failed on this request"});
    }
  };
}

// Parsing with exceptions off gives a discarded value for bad text, which becomes a 400 instead of
// guarded's 500. Valid JSON such as [] or "x" is refused too, because the caller looks up members
// by key.
nlohmann::json bodyJson(const httplib::Request& req) {
  if (req.body.size() > 4096) throw ApiError{413, "too_large", "the request's body is too large"};
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw ApiError{400, "bad_request", "the request's body is a JSON object"};
  return j;
}

// An absent parameter gives the fallback, which is not checked against the range; one that is
// present but empty is an error. Six digits, at most 999999, keep stoi within int. With limits 1
// to 500, "007" gives 7 and "501" is refused.
int numberParam(const httplib::Request& req, const char* name, int fallback, int least, int most) {
  if (!req.has_param(name)) return fallback;
  const std::string v = req.get_param_value(name);
  if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos)
    throw ApiError{400, "bad_request", std::string(name) + " is a whole number"};
  const int n = std::stoi(v);
  if (n < least || n > most)
    throw ApiError{
        400, "bad_request",
        std::string(name) + " is from " + std::to_string(least) + " to " + std::to_string(most)};
  return n;
}

// A run's body as it arrives, unpacked by the library's zlib stream when it says gzip, and
// cut off at the cap so that no bomb unpacks further than that.
void readRun(Context& ctx, const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader& reader) {
  const long long player = idIn(req.matches[1]);
  const std::string clientId = req.matches[2];
  if (!validRunId(clientId))
    throw ApiError{400, "bad_run_id",
                   "a run's id is 1 to 64 letters, digits, dashes or underscores"};
  // The caller is checked before the reader is used, so a stranger's run is refused without its
  // body being collected here.
  ctx.owner(req, player);
  if (!req.has_header("Content-Length"))
    throw ApiError{411, "length_required", "a run is sent with its Content-Length"};
  const std::string length = req.get_header_value("Content-Length");
  // Twelve digits at most keep stoull from overflowing. The "0" in front turns an empty value into
  // 0, where stoull alone would throw.
  if (length.size() > 12 || length.find_first_not_of("0123456789") != std::string::npos ||
      std::stoull("0" + length) > kMaxSentBytes)
    throw ApiError{413, "too_large", "a run is at most 1 MiB as sent and 16 MiB unpacked"};
  std::vector<Claim> claims;
  std::string error;
  // A run without the header goes through the same readClaims, as an empty JSON list.
  const std::string claimText =
      req.has_header("Vexil-Scores") ? req.get_header_value("Vexil-Scores") : "[]";
  if (!readClaims(claimText, claims, error)) throw ApiError{400, "bad_scores", error};
  std::string body;
  bool tooLarge = false;
  const bool read = reader([&](const char* data, std::size_t n) {
    // n counts unpacked bytes, and the test comes before the append, so body never grows past the
    // cap; a run of exactly kMaxReplayBytes passes.
    if (body.size() + n > kMaxReplayBytes) {
      tooLarge = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  // Tested before read, because stopping the reader from the callback also makes it return false,
  // and the answer would be 400 instead of 413.
  if (tooLarge)
    throw ApiError{413, "too_large", "a run is at most 1 MiB as sent and 16 MiB unpacked"};
  if (!read) throw ApiError{400, "bad_body", "the run's body could not be read or unpacked"};
  ReplayFacts facts;
  if (!readReplayFacts(body, facts, error)) throw ApiError{422, "bad_replay", error};
  const PutResult put = ctx.store.putRun(player, clientId, body, claims, facts);
  if (put == PutResult::Conflict)
    throw ApiError{409, "run_conflict", "this run's id already holds another run"};
  // Stored answers 202; a result that is neither Stored nor Conflict answers 200. The reply is
  // read back from the store.
  sendJson(res, put == PutResult::Stored ? 202 : 200, ctx.store.run(player, clientId));
}

}  // namespace

void installApi(httplib::Server& server, Store& store, const ApiOptions& options) {
  auto ctx = std::make_shared<Context>(store, options);
  // Limits the body as sent; readRun sets its own limit on the unpacked size.
  server.set_payload_max_length(kMaxSentBytes);
  server.set_read_timeout(options.readTimeoutSeconds, 0);
  server.set_write_timeout(options.writeTimeoutSeconds, 0);
  server.set_keep_alive_timeout(options.keepAliveSeconds);
  server.set_keep_alive_max_count(1000);
  const int threads = options.threads;
  // The library calls this when it starts listening, when options may be gone, so the count is
  // copied. It also takes ownership of the pool. A connection holds its thread while kept alive,
  // so the thread count bounds how many are served at once.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendError(res, {500, "internal", "the service failed on this request"});
      });
  // Whatever the library refuses by itself (a body over the limit, a bad request line) still
  // answers in JSON.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The library also calls this for error statuses the handlers set themselves. A body means
    // sendError has already written the precise code, which must stay.
    if (!res.body.empty()) return;
    const int s = res.status;
    const std::string code = s == 404   ? "not_found"
                             : s == 413 ? "too_large"
                             : s == 405 ? "method_not_allowed"
                                        : "bad_request";
    const std::string message = s == 404   ? "no such place in the service"
                                : s == 413 ? "the request is too large"
                                           : "the request cannot be read";
    sendError(res, {s, code, message});
  });

  // The page calls from its own origin. A bearer token is no cookie, so any origin may call:
  // what it can do is what its token allows.
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    // Set after routing so that error replies carry it too; without it a page on another origin
    // could not read their code and message.
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Expose-Headers", "Retry-After");
  });
  // Browsers ask this before a cross-origin call that carries Authorization. It is not guarded, so
  // it takes nothing from the address's allowance.
  server.Options(R"(/v1/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT");
    // A new request header that pages send must be added here, or browsers will block the call.
    res.set_header("Access-Control-Allow-Headers",
                   "Authorization, Content-Type, Content-Encoding, Vexil-Scores");
    res.set_header("Access-Control-Max-Age", "600");
  });

  // Does not touch the store, so it answers ok even while the database is away.
  server.Get("/v1/health",
             guarded(ctx, [](Context&, const httplib::Request&, httplib::Response& res) {
               sendJson(res, 200, {{"status", "ok"}, {"version", VEXIL_VERSION}});
             }));

  server.Post("/v1/players",
              guarded(ctx, [](Context& c, const httplib::Request& req, httplib::Response& res) {
                // A second allowance on top of guarded's. By default it is a burst of 20, then one
                // registration every 5 seconds (0.2 a second).
                if (!c.registrations.take(req.remote_addr))
                  throw ApiError{429, "rate_limited",
                                 "too many players registered from this address: wait a while"};
                const NewPlayer p = c.store.registerPlayer();
                sendJson(res, 201, {{"player", p.id}, {"secret", p.secret}, {"name", nullptr}});
              }));

  server.Get(R"(/v1/players/([^/]+))",
             guarded(ctx, [](Context& c, const httplib::Request& req, httplib::Response& res) {
               const auto p = c.store.player(idIn(req.matches[1]));
               if (p.is_null()) throw ApiError{404, "not_found", "no such player"};
               sendJson(res, 200, p);
             }));

  server.Put(R"(/v1/players/([^/]+)/name)",
             guarded(ctx, [](Context& c, const httplib::Request& req, httplib::Response& res) {
               const long long id = idIn(req.matches[1]);
               // Comes before bodyJson, so a stranger gets 401 or 403 whatever the body holds.
               c.owner(req, id);
               const auto j = bodyJson(req);
               // The type test keeps get<std::string>() from throwing, which would turn a client's
               // mistake into a 500.
               if (!j.contains("name") || !j["name"].is_string())
                 throw ApiError{400, "bad_request", "the body is {\"name\": TEXT}"};
               // The parser has already turned the body's escapes into bytes; they are
               // checked as text here.
               const std::string name = j["name"].get<std::string>();
               if (const std::string why = nameProblem(name); !why.empty())
                 throw ApiError{422, "bad_name", why};
               c.store.setName(id, name);
               sendJson(res, 200, c.store.player(id));
             }));

  // A route with a ContentReader takes three arguments and guarded's result takes two, so the
  // wrapper is built for each request. Capturing reader by reference works because the wrapper is
  // called before this lambda returns.
  server.Put(R"(/v1/players/([^/]+)/runs/([^/]+))", [ctx](const httplib::Request& req,
                                                          httplib::Response& res,
                                                          const httplib::ContentReader& reader) {
    guarded(ctx, [&reader](Context& c, const httplib::Request& rq, httplib::Response& rs) {
      readRun(c, rq, rs, reader);
    })(req, res);
  });

  server.Get(R"(/v1/players/([^/]+)/runs)",
             guarded(ctx, [](Context& c, const httplib::Request& req, httplib::Response& res) {
               const long long id = idIn(req.matches[1]);
               c.owner(req, id);
               sendJson(res, 200, c.store.runs(id, numberParam(req, "limit", 50, 1, 500)));
             }));

  server.Get(R"(/v1/players/([^/]+)/runs/([^/]+))",
             guarded(ctx, [](Context& c, const httplib::Request& req, httplib::Response& res) {
               const long long id = idIn(req.matches[1]);
               const std::string run = req.matches[2];
               // readRun answers 400 to such an id; when reading, it is simply a run that does not
               // exist.
               if (!validRunId(run)) throw ApiError{404, "not_found", "no such run"};
               const auto r = c.store.run(id, run);
               if (r.is_null()) throw ApiError{404, "not_found", "no such run"};
               sendJson(res, 200, r);
             }));

  server.Get(R"(/v1/players/([^/]+)/runs/([^/]+)/replay)",
             guarded(ctx, [](Context& c, const httplib::Request& req, httplib::Response& res) {
               const long long id = idIn(req.matches[1]);
               const std::string run = req.matches[2];
               if (!validRunId(run)) throw ApiError{404, "not_found", "no such run"};
               const auto r = c.store.replay(id, run);
               if (!r) throw ApiError{404, "not_found", "no such run"};
               // Anyone may watch a verified run; the others only their owner.
               if (r->second != "verified") c.owner(req, id);
               res.status = 200;
               res.set_header("Content-Disposition",
                              "attachment; filename=\"" + run + ".vexil-replay\"");
               res.set_content(r->first, "text/plain; charset=utf-8");
             }));

  server.Get(R"(/v1/players/([^/]+)/achievements)",
             guarded(ctx, [](Context& c, const httplib::Request& req, httplib::Response& res) {
               sendJson(res, 200, c.store.achievements(idIn(req.matches[1])));
             }));

  server.Get(R"(/v1/boards/([^/]+))",
             guarded(ctx, [](Context& c, const httplib::Request& req, httplib::Response& res) {
               const std::string board = req.matches[1];
               if (!validBoardId(board)) throw ApiError{404, "not_found", "no such leaderboard"};
               std::optional<long long> player;
               if (req.has_param("player")) {
                 try {
                   // idIn's 404 is about a path; here the id is a query parameter, so the refusal
                   // becomes a 400.
                   player = idIn(req.get_param_value("player"));
                 } catch (const ApiError&) {
                   throw ApiError{400, "bad_request", "player is a player's id"};
                 }
               }
               // Without a player parameter, player stays empty. The two numberParam calls run in
               // no fixed order, so when both values are wrong either may be the one reported.
               sendJson(res, 200,
                        c.store.board(board, numberParam(req, "top", 10, 0, 100), player,
                                      numberParam(req, "around", 2, 0, 25)));
             }));
}

}  // namespace vexil::server
