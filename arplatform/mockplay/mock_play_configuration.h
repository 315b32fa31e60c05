// The mock-play tool: simulated players for trying multiplayer scenes on one machine. A play
// configuration (a scene setting) lists player profiles; each active profile gets a mock player:
// a phone of its own in the same process (its own Application with an AR session, networking
// and shared-AR networking as the profile asks), looking at the same world, visible as a phone in
// the room and meeting the local device through the same networking backend. The tool steps the
// mock players' frames from the local device's frame and disposes them with the configuration.
//
// What a profile's flags give its mock player:
//   usesSharedARNetworking   a shared-AR networking object (its own AR session and networking)
//   usesAR                   the AR session (the shared one's, else one of its own)
//   usesNetworking           the networking (the shared one's, else one of its own)
// Setting a mock player's peer state to Stable puts its shared-AR session into the shared space
// as it stands (SharedARNetworking::ForcePeerState), which its peers then hear.
//
//   MockPlayConfiguration config{.profiles = {{.name = "Player 1"}, {.name = "Player 2"}}};
//   config.Initialize(app);                                  // makes the mock players
//   for (auto* profile : config.ActiveProfiles()) config.GetMockPlayer(*profile)->...;
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arplatform/mockplay/mock_player.h"
#include "engine/scene/transient.h"

namespace arplatform {

struct MockPlayerProfile {
  std::string name = "Player";
  bool active = true;
  bool usesAR = true;
  bool usesNetworking = true;
  bool usesSharedARNetworking = true;
};

class MockPlayConfiguration {
 public:
  std::vector<MockPlayerProfile> profiles;

  // Makes a mock player for each active profile, once; later calls keep the players they made.
  void Initialize(engine::Application& app);
  bool initialized() const { return static_cast<bool>(_players); }

  // The active profiles, in order.
  std::vector<const MockPlayerProfile*> ActiveProfiles() const;
  // The mock player of an active profile of this configuration, or null (before Initialize).
  MockPlayer* GetMockPlayer(const MockPlayerProfile& profile) const;
  // The mock player whose networking is `peer` in its session, or null.
  MockPlayer* GetMockPlayer(const net::Peer& peer) const;

 private:
  struct Players;
  engine::Transient<std::shared_ptr<Players>> _players;
};

}  // namespace arplatform
