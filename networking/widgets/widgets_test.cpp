/*
 * Checks the networking widgets on two phones that run the same scene and join one session. The
 * tests act through the scene's own components, let some frames pass, and then compare label
 * texts, colours and the number of matching lines in each phone's log. In these sessions phone a
 * is the host and phone b the peer. The session field and player colour tests need no connection.
 */
#include <gtest/gtest.h>

#include "networking/networking_scenes.h"
#include "networking/two_phones_fixture.h"
#include "networking/widgets/network_status.h"
#include "networking/widgets/player_color.h"
#include "networking/widgets/send_debug_message_helper.h"
#include "networking/widgets/session_id_field.h"

using namespace engine;
using namespace Korvel::TORVExamples;
using namespace Korvel::TORVExamples::Helpers;
using Korvel::TORVExamples::testing::TwoPhones;

namespace {

// These helpers look objects up by name and use the result unchecked, so a renamed scene object
// breaks the tests here.
Text* StatusText(Application& app) { return app.Find("ConnectedIndicatorText")->GetComponent<Text>(); }
Color IndicatorColor(Application& app) { return app.Find("ConnectedIndicator")->GetComponent<Image>()->color; }
Color Swatch(Application& app) { return app.Find("PlayerColorSwatch")->GetComponent<Image>()->color; }

}  // namespace

TEST(NetworkStatus, HostAndPeerShowTheirStateColourAndShortIdentifier) {
  TwoPhones p(BuildLowLevelNetworkingScene);
  EXPECT_EQ(StatusText(*p.a)->text, "Not Connected");  // the scene made its session at start
  EXPECT_EQ(IndicatorColor(*p.a), Color::yellow());
  p.JoinBoth("ABCDEF");
  auto* panelA = p.a->FindObjectOfType<SessionJoinPanel>();
  auto* panelB = p.b->FindObjectOfType<SessionJoinPanel>();
  // Both identifiers are copied into strings while the phones are connected, because the log
  // checks below still need them after the peer has left.
  std::string selfA = panelA->networking()->Self().Identifier.ToString();
  std::string selfB = panelB->networking()->Self().Identifier.ToString();
  EXPECT_EQ(StatusText(*p.a)->text, "Connected as Host\nPeer: " + selfA.substr(0, 6));
  EXPECT_EQ(IndicatorColor(*p.a), Color::magenta());
  EXPECT_EQ(StatusText(*p.b)->text, "Connected as Peer\nPeer: " + selfB.substr(0, 6));
  EXPECT_EQ(IndicatorColor(*p.b), Color::blue());
  EXPECT_EQ(TwoPhones::Count(p.logA, "\tSelf ID: " + selfA), 1u);
  // Phone b must log a's identifier as the host, which shows that both sides agree on who hosts.
  EXPECT_EQ(TwoPhones::Count(p.logB, "\tHost ID: " + selfA), 1u);
  EXPECT_EQ(TwoPhones::Count(p.logA, "Added: Peer: " + selfB.substr(0, 6)), 1u);
  EXPECT_EQ(TwoPhones::Count(p.logA, "Connected to ARBE ["), 1u);
  EXPECT_EQ(Swatch(*p.a), PlayerColor::ColorFromGuid(panelA->networking()->Self().Identifier));
  // The two identifiers differ, and so must the swatches.
  EXPECT_NE(Swatch(*p.a), Swatch(*p.b));

  // The peer leaves: the host logs the removal; the peer is back to "Not Connected" and white.
  panelB->Leave();
  // The departure has to reach the other phone, so both run a few frames before the labels and
  // logs are read.
  p.Frames(3);
  EXPECT_EQ(StatusText(*p.b)->text, "Not Connected");
  EXPECT_EQ(IndicatorColor(*p.b), Color::yellow());
  EXPECT_EQ(Swatch(*p.b), Color::white());
  EXPECT_EQ(TwoPhones::Count(p.logB, "Disconnected from network"), 1u);
  EXPECT_EQ(TwoPhones::Count(p.logA, "Removed: Peer: " + selfB.substr(0, 6)), 1u);

  // Releasing deinitializes: "Not Initialized", white.
  panelA->networking()->Release();
  p.Frames(2);
  EXPECT_EQ(StatusText(*p.a)->text, "Not Initialized");
  EXPECT_EQ(IndicatorColor(*p.a), Color::white());
  EXPECT_EQ(TwoPhones::Count(p.logA, "Network session was deinitialized"), 1u);
}

TEST(NetworkStatus, RepeatedErrorCodesAreShownOnce) {
  TwoPhones p(BuildLowLevelNetworkingScene);
  auto* status = p.a->FindObjectOfType<NetworkStatus>();
  // The handler is called directly here, not from a network event, so the call is made with phone
  // a as the current application.
  p.a->RunAsCurrent([&] {
    status->OnConnectionDidFailWithError(0);  // the remembered code starts at 0
    EXPECT_EQ(StatusText(*p.a)->text, "Not Connected");
    status->OnConnectionDidFailWithError(7);
    status->OnConnectionDidFailWithError(7);
  });
  // Two failures with code 7 leave one log line: the second equals the remembered code. The
  // earlier code 0 left the label at "Not Connected" for the same reason.
  EXPECT_EQ(TwoPhones::Count(p.logA, "Connection Failed: 7"), 1u);
  EXPECT_EQ(StatusText(*p.a)->text, "Connection Failed: 7");
  EXPECT_EQ(IndicatorColor(*p.a), Color::red());
}

TEST(SendDebugMessageHelper, OnePressSendsOnEveryChannelAndThePeerLogsFour) {
  TwoPhones p(BuildLowLevelNetworkingScene);
  p.a->FindObjectOfType<SendDebugMessageHelper>()->Send();  // not connected: nothing
  p.JoinBoth("DEBUG1");
  p.b->FindObjectOfType<SendDebugMessageHelper>()->Send();
  p.Frames(3);
  EXPECT_EQ(TwoPhones::Count(p.logA, "Got debug data "), 4u);
  // This zero also covers phone a's press before the join: had that message been delivered later,
  // b would have logged it.
  EXPECT_EQ(TwoPhones::Count(p.logB, "Got debug data "), 0u);  // send-to-self is off
  // The total of four could hide one channel logged twice and another missing, so each channel's
  // name must occur exactly once.
  for (const char* channel : {"UnreliableUnordered", "UnreliableOrdered", "ReliableUnordered", "ReliableOrdered"})
    EXPECT_EQ(TwoPhones::Count(p.logA, std::string("type: ") + channel + ")"), 1u) << channel;
  std::string selfB = p.b->FindObjectOfType<SessionJoinPanel>()->networking()->Self().Identifier.ToString();
  // The four lines must also agree on the length of 8 and on b as the sender, shown by the first
  // six characters of its identifier.
  EXPECT_EQ(TwoPhones::Count(p.logA, "(length: 8, sender: Peer: " + selfB.substr(0, 6) + ", type: "), 4u);
}

TEST(SessionIDGenerator, SixUppercaseLettersAndTheGatekeeperFollowsTheField) {
  TwoPhones p(BuildLowLevelNetworkingScene);
  auto* generator = p.a->FindObjectOfType<SessionIDGenerator>();
  auto* field = p.a->FindObjectOfType<SessionIDField>();
  auto* join = p.a->Find("JoinButton")->GetComponent<Button>();
  EXPECT_FALSE(join->interactable);
  std::string ended;
  // The handler writes to a local by reference; that local is declared before the subscription and
  // so outlives it.
  auto sub = field->onEndEdit.Subscribe([&](const std::string& t) { ended = t; });
  p.a->RunAsCurrent([&] { generator->AssignRandomText(); });
  ASSERT_EQ(field->text().size(), 6u);
  for (char c : field->text()) EXPECT_TRUE(c >= 'A' && c <= 'Z');
  // Assigning random text must also raise the end-of-edit event with the final text, just as
  // typing would.
  EXPECT_EQ(ended, field->text());
  // The button's state is read after a frame has run, both for the filled field here and for the
  // emptied one below.
  p.a->Frame(1.0f / 60);
  EXPECT_TRUE(join->interactable);
  field->text("");
  p.a->Frame(1.0f / 60);
  EXPECT_FALSE(join->interactable);
}

TEST(PlayerColor, ColourIsFixedPerIdentifier) {
  // Fixed identifiers keep the inequality below repeatable; random ones could happen to give equal
  // colours.
  Guid g1 = *Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  Guid g2 = *Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7");
  Color c1 = PlayerColor::ColorFromGuid(g1);
  EXPECT_EQ(c1, PlayerColor::ColorFromGuid(g1));
  EXPECT_NE(c1, PlayerColor::ColorFromGuid(g2));
  EXPECT_EQ(c1.a, 1.0f);
  // Each channel lies in the half-open range from 0 to 1: 0.0 passes and 1.0 fails. Alpha is
  // exactly 1.
  for (float v : {c1.r, c1.g, c1.b}) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
}
