// What the online service reads from a client before it stores anything: the claimed scores
// of a run, a display name, a bearer token and a replay's header and input. The first byte
// picks the reader; each must answer any bytes with a verdict, and what it takes must hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "platform/hex.h"
#include "server/auth.h"
#include "server/runcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::server;
  using vexil::fuzz::check;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      std::vector<Claim> claims, again;
      std::string error;
      if (readClaims(text, claims, error)) {
        // What was taken reads back the same from the form the server stores it in.
        check(readClaims(claimsJson(claims).dump(), again, error) && again == claims,
              "claims read back as they were stored", [&] { return text; });
        for (const Claim& c : claims)
          check(validBoardId(c.leaderboard) && c.score >= 0, "a taken claim is in range");
      } else {
        check(!error.empty(), "a refused claim says why");
      }
      break;
    }
    case 1: {
      const std::string why = nameProblem(text);
      if (why.empty())
        check(!text.empty() && text.size() <= 80 && text.find('\0') == std::string::npos,
              "a taken name is 1 to 20 characters of text", [&] { return text; });
      validRunId(text);
      break;
    }
    case 2: {
      const auto secret = bearer(text);
      if (secret)
        check(secret->size() == 64 && plat::fromHex(*secret).value_or("").size() == 32,
              "a bearer secret");
      break;
    }
    default: {
      ReplayFacts facts;
      std::string error;
      if (readReplayFacts(text, facts, error)) {
        check(facts.startDigest.size() == 32, "a taken replay has its saves' digest");
        check(facts.playMs >= 0 && facts.playMs <= kMaxPlayMs, "a taken replay is in time");
      } else {
        check(!error.empty(), "a refused replay says why");
      }
    }
  }
  return 0;
}
