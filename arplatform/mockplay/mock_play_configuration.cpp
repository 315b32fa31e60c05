#include "arplatform/mockplay/mock_play_configuration.h"

#include "arplatform/ar_log.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"

namespace arplatform {

// The mock players of one configuration and the service hook that steps them with the local
// device's frames.
struct MockPlayConfiguration::Players {
  std::vector<const MockPlayerProfile*> profiles;  // of the configuration that made them
  std::vector<std::unique_ptr<MockPlayer>> players;
};

namespace {

// Steps every live configuration's mock players once per local frame, before the local device
// pumps its networking: a mock player has heard of its own joining before the local phone hears
// of it, so the local side can always tell which mock player a new peer is.
class MockPlayStepper : public engine::ApplicationService {
 public:
  explicit MockPlayStepper(engine::Application& app) : _app(app) {}
  int order() const override { return 5; }
  void OnPumpEvents() override {
    std::erase_if(_players, [](const auto& weak) { return weak.expired(); });
    const float dt = _app.time().deltaTime();
    for (const auto& weak : std::vector(_players))
      if (auto players = weak.lock())
        for (auto& p : *players) p->Step(dt);
  }
  void Add(std::weak_ptr<std::vector<std::unique_ptr<MockPlayer>>> players) { _players.push_back(std::move(players)); }

 private:
  engine::Application& _app;
  std::vector<std::weak_ptr<std::vector<std::unique_ptr<MockPlayer>>>> _players;
};

}  // namespace

void MockPlayConfiguration::Initialize(engine::Application& app) {
  if (_players) return;
  auto players = std::make_shared<Players>();
  int index = 0;
  for (const MockPlayerProfile& profile : profiles) {
    if (!profile.active) continue;
    players->profiles.push_back(&profile);
    players->players.push_back(std::make_unique<MockPlayer>(app, profile, index++));
  }
  // A player aligning to its host finds the host's session among this process's phones.
  std::weak_ptr<Players> weak = players;
  engine::Application* local = &app;
  for (auto& player : players->players)
    player->findSession = [weak, local](const net::Peer& peer) -> std::shared_ptr<ARSession> {
      for (const auto& s : local->Service<SharedARNetworkingFactory>().sessions())
        if (s->networking() && s->networking()->IsConnected() && s->networking()->Self() == peer) return s->arSession();
      if (auto all = weak.lock())
        for (const auto& p : all->players)
          if (p->Owns(peer) && p->arSession()) return p->arSession();
      return nullptr;
    };
  // The stepper holds the players weakly, through an aliasing pointer into this configuration's set.
  app.Service<MockPlayStepper>().Add(std::shared_ptr<std::vector<std::unique_ptr<MockPlayer>>>(players, &players->players));
  _players = std::move(players);
}

std::vector<const MockPlayerProfile*> MockPlayConfiguration::ActiveProfiles() const {
  std::vector<const MockPlayerProfile*> active;
  for (const MockPlayerProfile& profile : profiles)
    if (profile.active) active.push_back(&profile);
  return active;
}

MockPlayer* MockPlayConfiguration::GetMockPlayer(const MockPlayerProfile& profile) const {
  if (!_players) return nullptr;
  for (size_t i = 0; i < _players->profiles.size(); ++i)
    if (_players->profiles[i] == &profile) return _players->players[i].get();
  return nullptr;
}

MockPlayer* MockPlayConfiguration::GetMockPlayer(const net::Peer& peer) const {
  if (!_players) return nullptr;
  for (const auto& p : _players->players)
    if (p->Owns(peer)) return p.get();
  return nullptr;
}

}  // namespace arplatform
