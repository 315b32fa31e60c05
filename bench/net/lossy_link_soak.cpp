// Soak run of the relay link at heavy loss: two devices exchange numbered reliable messages
// through a relay, each over a link that drops half its datagrams each way with 250 ms of delay
// and up to 250 ms of jitter. Prints what arrived; exits 1 if the link was lost or a message
// arrived late, twice or out of order.
//   lossy_link_soak [SECONDS=600] [LOSS=0.5]
#include <cstdio>
#include <cstdlib>

#include "arplatform/net/lossy_link.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
  const double loss = argc > 2 ? std::atof(argv[2]) : 0.5;
  std::printf("soak: %.0f s of traffic, %.0f %% loss each way, 250 ms delay, 0-250 ms jitter\n", seconds, loss * 100);
  using namespace arplatform::net::testing;
  const SoakResult r =
      RunLossyLinkSoak({.lossRate = loss, .delayMs = 250, .jitterMs = 250, .seed = 17}, seconds, 120.0);
  std::printf("sent %u per channel; ordered %u (%s), unordered %u (%s); link %s; drained in %.1f s\n", r.sent,
              r.orderedReceived, r.orderedInOrder ? "in order" : "OUT OF ORDER", r.unorderedReceived,
              r.unorderedExactlyOnce ? "each once" : "REPEATED", r.linkLost ? "LOST" : "up", r.drainSeconds);
  if (!r.problem.empty()) std::printf("soak FAILED: %s\n", r.problem.c_str());
  return r.problem.empty() ? 0 : 1;
}
