/*
 * Tests the help text, the peer list with its rows, and the status display. Except for the first
 * test, which calls the text lookup directly, the tests run a host and a client phone with the
 * same scene, join them and advance frames until the widgets should have reacted. Widget texts,
 * colours and visibility are then compared with the session's peers and states. Time is taken from
 * the simulated app rather than the wall clock.
 */
#include <gtest/gtest.h>

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "networking/sharedar/shared_ar_scene_fixture.h"
#include "networking/sharedar/shared_ar_scenes.h"
#include "networking/widgets/sync_state_help_text.h"
#include "networking/widgets/sync_state_tracking_list.h"
#include "networking/widgets/sync_status_display.h"

namespace Korvel::TORVExamples {
namespace {

using arplatform::PeerState;
using engine::Color;
using Helpers::SyncStateHelpText;
using Helpers::SyncStateTrackedPeer;
using Helpers::SyncStateTrackingList;
using testing::SharedArScenePhones;

// Covers both ways a text is found: an override such as "Scan a plane." and the fall-back to the
// host table, as for a client with QR in Stabilizing. Localizing has a text only for a client
// without QR.
TEST(SyncStateHelpText, TextPerStateForHostAndClientWithAndWithoutQR) {
  const std::string object =
      "Find 3D object with significant features. A shoe, for example. Point camera at object, stand 1 to 5 meters "
      "away, and move left and right keeping the object in frame.";
  const std::string hostScanned =
      "Point camera at the object the host scanned, stand 1 to 5 meters away, and move left and right keeping the "
      "object in frame.";
  struct Case {
    bool host, qr;
    PeerState state;
    std::string text;  // empty: hidden
  } cases[] = {
      {true, true, PeerState::WaitingForLocalizationData, "Scan a plane."},
      {true, false, PeerState::WaitingForLocalizationData, object},
      {false, false, PeerState::WaitingForLocalizationData, "Wait until host localizes."},
      {false, true, PeerState::WaitingForLocalizationData, "Scan a plane."},
      {false, false, PeerState::Localizing, hostScanned},
      {false, true, PeerState::Localizing, ""},
      {true, false, PeerState::Localizing, ""},
      {true, true, PeerState::Stabilizing,
       "Using plane to localize. Tilt phone flat to see QR code and have client scan the code."},
      {false, true, PeerState::Stabilizing,
       "Sync achieved with QR code. Drifting will occur and accumulate. Attempting to use colocalization backend to "
       "correct for drift. (Look at other networking examples for details on this process)"},
      {true, false, PeerState::Unknown, "Waiting for connection."},
      {false, false, PeerState::Initializing, "AR stack is initializing. Please wait."},
      {true, false, PeerState::Stable, ""},
      {false, true, PeerState::Limited, "Limited"},
      {false, false, PeerState::Failed, "Sync failed. Restart app."},
  };
  for (const Case& c : cases) {
    // No scene or session is needed, because the constructor fills the tables and TextFor reads
    // only them and the QR flag.
    SyncStateHelpText help;
    help._usingQR = c.qr;
    // The output on failure names the case by its host flag, QR flag and state.
    EXPECT_EQ(help.TextFor(c.state, c.host), c.text) << c.host << c.qr << arplatform::ToString(c.state);
  }
}

TEST(SyncStateHelpText, ShowsTheOwnStateAndHidesWhenThereIsNoText) {
  SharedArScenePhones phones(BuildPeerSyncStateScene);
  auto& help = *phones.pair.client.app->FindObjectOfType<SyncStateHelpText>();
  EXPECT_FALSE(help._helpText->enabled());  // hidden when it starts
  phones.JoinBoth();
  phones.pair.Frames(40, false);
  // Fixes the state first, so that a wrong text below points to the widget and not to a session
  // that has moved on.
  ASSERT_EQ(phones.pair.client.session->localPeerState(), PeerState::WaitingForLocalizationData);
  EXPECT_TRUE(help._helpText->enabled() && help._backdrop->enabled());
  EXPECT_EQ(help._helpText->text, "Wait until host localizes.");
  ASSERT_TRUE(phones.pair.RunUntilStable());
  // Stable has no text in any table, so the widget hides both parts.
  EXPECT_FALSE(help._helpText->enabled());
  EXPECT_FALSE(help._backdrop->enabled());
}

// Follows the host's list through a whole life: two rows after joining, their texts and colours,
// an empty list after leaving, and one row after joining another room.
TEST(SyncStateTrackingList, RowsPerPeerWithColoursAndSelf) {
  SharedArScenePhones phones(BuildPeerSyncStateScene);
  phones.JoinBoth();
  auto& list = *phones.pair.host.app->FindObjectOfType<SyncStateTrackingList>();
  const auto self = phones.pair.host.session->networking()->Self();
  const auto other = phones.pair.client.session->networking()->Self();
  // The host's own row and the client's.
  ASSERT_EQ(list.rowCount(), 2u);
  SyncStateTrackedPeer* own = list.Row(self);
  SyncStateTrackedPeer* theirs = list.Row(other);
  // Stops here on a missing row, since both pointers are dereferenced below.
  ASSERT_TRUE(own && theirs);
  EXPECT_TRUE(own->isSelf());
  EXPECT_FALSE(theirs->isSelf());
  // A second request for a peer with a row makes no second row.
  list.CreateTracker(other);
  EXPECT_EQ(list.rowCount(), 2u);

  ASSERT_TRUE(phones.pair.RunUntilStable());
  // Extra frames let the last state reports reach the rows of both peers.
  phones.pair.Frames(5);
  EXPECT_EQ(own->_connectedIndicatorText->text, self.ToString(6) + " (self) - Stable");
  EXPECT_EQ(theirs->_connectedIndicatorText->text, other.ToString(6) + " - Stable");
  EXPECT_EQ(theirs->_connectedIndicator->color, Color(0, 1, 0, 1));

  // Stable is left out because its green was checked just above. Stabilizing and Limited are
  // listed with the same colour on purpose of the check: the text comparison below tells them
  // apart.
  struct Colour {
    PeerState state;
    Color color;
  } colours[] = {{PeerState::Unknown, Color(1, 1, 1, 1)},
                 {PeerState::Initializing, Color(1, 0.92156863f, 0.015686275f, 1)},
                 {PeerState::WaitingForLocalizationData, Color(0, 1, 1, 1)},
                 {PeerState::Localizing, Color(0, 0, 1, 1)},
                 {PeerState::Stabilizing, Color(1, 0, 1, 1)},
                 {PeerState::Limited, Color(1, 0, 1, 1)},
                 {PeerState::Failed, Color(1, 0, 0, 1)}};
  for (const Colour& c : colours) {
    // Calls the row directly, so every state can be checked without bringing the session into it.
    theirs->UpdateIndicator(c.state);
    EXPECT_EQ(theirs->_connectedIndicator->color, c.color) << arplatform::ToString(c.state);
    EXPECT_EQ(theirs->_connectedIndicatorText->text, other.ToString(6) + " - " + arplatform::ToString(c.state));
  }

  // Disconnecting empties the list; joining again brings the own row back.
  phones.pair.host.session->networking()->Leave();
  phones.pair.Frames(3, false);
  EXPECT_EQ(list.rowCount(), 0u);
  phones.pair.host.session->networking()->Join("second-room");
  phones.pair.Frames(3, false);
  // Only the host joined the second room, so the client gets no row.
  ASSERT_EQ(list.rowCount(), 1u);
  SyncStateTrackedPeer* again = list.Row(phones.pair.host.session->networking()->Self());
  ASSERT_NE(again, nullptr);
  // Position 0 means the text starts with the short identifier; whatever state follows it is left
  // open.
  EXPECT_EQ(again->_connectedIndicatorText->text.find(phones.pair.host.session->networking()->Self().ToString(6)), 0u);
}

// Checks the path for a session that connected before the list existed, when no connected event
// will come to create the own row.
TEST(SyncStateTrackingList, NewRowReadsUnknownAndLateListGetsTheOwnRow) {
  SharedArScenePhones phones(BuildPeerSyncStateScene);
  phones.JoinBoth();
  auto& app = *phones.pair.client.app;
  auto& list = *app.FindObjectOfType<SyncStateTrackingList>();
  const auto other = phones.pair.host.session->networking()->Self();
  // A list made after the session connected makes the own row and the other peers' rows.
  engine::GameObject* object = app.activeScene()->CreateObject("LateList");
  // Kept inactive until the template is set: waking finds the existing session at once and makes
  // the rows, and without a template CreateTracker makes none.
  object->SetActive(false);
  auto* late = object->AddComponent<SyncStateTrackingList>();
  late->_rowTemplate = list._rowTemplate;
  object->SetActive(true);
  // No frame runs in between, so both rows must come from the activation itself.
  EXPECT_EQ(late->rowCount(), 2u);
  ASSERT_NE(late->Row(phones.pair.client.session->networking()->Self()), nullptr);
  // Rows read " - UnknownSyncState" until their peer's next state arrives.
  EXPECT_EQ(late->Row(other)->_connectedIndicatorText->text, other.ToString(6) + " - UnknownSyncState");
}

// Covers the show and hide buttons, the host's label, and the client's state, positions and
// measured time to stable.
TEST(SyncStatusDisplay, PositionsStateAndTimeToStable) {
  SharedArScenePhones phones(BuildPeerSyncStateScene);
  auto& status = *phones.pair.client.app->FindObjectOfType<TORV::Extensions::SyncStatusDisplay>();
  EXPECT_FALSE(status._display->activeSelf());
  status._showButton->onClick.Invoke();
  EXPECT_TRUE(status._display->activeSelf());
  phones.JoinBoth();
  // Read from the client's clock, the same one that gives the end time below.
  const double connectedAt = phones.pair.client.app->time().time();
  auto& host = *phones.pair.host.app->FindObjectOfType<TORV::Extensions::SyncStatusDisplay>();
  EXPECT_EQ(host._hostText->text, "I am the host");
  ASSERT_TRUE(phones.pair.RunUntilStable());
  const double stableAt = phones.pair.client.app->time().time();
  phones.pair.Frames(10);
  EXPECT_EQ(status._syncStateText->text, "Stable");
  // Measured from the connected event (a frame or so before JoinBoth returned) to the stable report.
  const std::string& synced = status._timeToSyncText->text;
  // A search limited to position 0 tests for a prefix. It must stop the test on failure, because
  // substr(11) throws on a shorter text.
  ASSERT_EQ(synced.rfind("Synced in: ", 0), 0u) << synced;
  // The prefix is 11 characters long, and std::stod stops reading at the space before "ms".
  double ms = std::stod(synced.substr(11));
  // App times are in seconds and the text in milliseconds: times 1.5 apart accept 1420 to 1580.
  EXPECT_NEAR(ms, (stableAt - connectedAt) * 1000.0, 80.0);
  EXPECT_EQ(synced.substr(synced.size() - 3), " ms");
  // Only the label is compared, because the coordinates depend on the simulated movement.
  EXPECT_EQ(status._localText->text.rfind("Local Position: (", 0), 0u);
  EXPECT_EQ(status._hostText->text.rfind("Host Position: (", 0), 0u);
  status._hideButton->onClick.Invoke();
  EXPECT_FALSE(status._display->activeSelf());
}

}  // namespace
}  // namespace Korvel::TORVExamples
