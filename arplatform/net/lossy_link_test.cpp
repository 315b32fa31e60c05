#include "arplatform/net/lossy_link.h"

#include <gtest/gtest.h>

using namespace arplatform::net::testing;

// Half the datagrams lost each way, 250 ms of delay and up to 250 ms of jitter on both devices'
// links: the links stay up and every reliable message arrives exactly once, in order on the
// ordered channel. (bench/net/lossy_link_soak runs the same for ten minutes.)
TEST(LossyLink, HalfTheDatagramsLostEachWayStillDeliversEveryReliableMessage) {
  const SoakResult r = RunLossyLinkSoak({.lossRate = 0.5, .delayMs = 250, .jitterMs = 250, .seed = 3}, 25.0, 60.0);
  EXPECT_EQ(r.problem, "");
  EXPECT_FALSE(r.linkLost);
  EXPECT_GT(r.sent, 400u);
  EXPECT_EQ(r.orderedReceived, r.sent);
  EXPECT_TRUE(r.orderedInOrder);
  EXPECT_EQ(r.unorderedReceived, r.sent);
  EXPECT_TRUE(r.unorderedExactlyOnce);
}
