/*
 * Works out the one instruction the side panel shows in a networking scene. Each provider
 * registers a lambda that first asks UntilConnected for a step; a value ends the call there, while
 * nothing means that the panel and its session exist and are connected, which the code after it
 * relies on. Past that point the low-level scene looks at the other peers and the key-value scene
 * at its server swatch. No progress is stored here: each call derives the step afresh.
 */
#include "networking/networking_next_steps.h"

#include <optional>

#include "engine/scene/application.h"
#include "networking/persistent_key_value_example_manager.h"
#include "networking/session_join_panel.h"
#include "networking/widgets/network_status.h"

using arplatform::net::NetworkingSession;
using engine::Ref;
using shell::NextStep;
using shell::StepTone;
using Korvel::TORVExamples::Helpers::NetworkStatus;

namespace Korvel::TORVExamples {

namespace {

// The steps up to a connection, or nothing once connected.
std::optional<NextStep> UntilConnected(const SessionJoinPanel* panel, const NetworkStatus* status) {
  // A null panel is caught before it is dereferenced, and a panel without a session gives the same
  // waiting step, so callers may dereference both once this function returns nothing.
  if (panel == nullptr || !panel->networking()) return NextStep{"Starting the scene's networking…", StepTone::Wait, {}};
  const auto& networking = *panel->networking();
  switch (networking.state()) {
    case NetworkingSession::State::Initialized:
      // A failed attempt is tested before the field, as the ordinary join step would otherwise
      // hide the problem. The indicator's own text leads the message; without a text widget,
      // "Connection failed" stands in.
      if (status != nullptr && status->state() == NetworkStatus::NetworkState::FailedToConnect) {
        const std::string text = status->ConnectedIndicatorText ? status->ConnectedIndicatorText->text : "Connection failed";
        return NextStep{text + ": check the session ID, then press Join again", StepTone::Problem, {}};
      }
      if (const auto* field = panel->idField.get()) return JoinWithSessionField(*field);
      return NextStep{"Press Join", StepTone::Act, {}};
    case NetworkingSession::State::Joining:
      return NextStep{"Connecting…", StepTone::Wait, {}};
    case NetworkingSession::State::Released:
      return NextStep{"The session was released: press B for the scene list and open this scene again",
                      StepTone::Problem, {}};
    case NetworkingSession::State::Connected:
      break;
  }
  return std::nullopt;
}

std::string Identifier(const NetworkingSession& networking) {
  const auto& bytes = networking.SessionIdentifier();
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> PeerNotes(const NetworkingSession& networking) {
  std::vector<std::string> notes;
  // This phone's role comes first and one note per other peer follows, so two connected phones
  // give two notes each. The test relies on that count and order.
  notes.push_back(std::string(networking.IsHost() ? "This phone hosts " : "This phone joined ") + "session \"" +
                  Identifier(networking) + "\"");
  for (const auto& peer : networking.OtherPeers())
    notes.push_back((peer == networking.Host() ? "Host " : "Other phone ") + peer.ToString(6));
  return notes;
}

// Connected but alone: the other phone still has to join.
NextStep AloneInSession(const NetworkingSession& networking) {
  return {"Connected: now join session \"" + Identifier(networking) + "\" on the other phone",
          StepTone::Act, PeerNotes(networking)};
}

}  // namespace

NextStep JoinWithSessionField(const Helpers::SessionIDField& field) {
  const std::vector<std::string> notes{"Every phone types the same session ID; the first to join hosts it"};
  // The test compares this text and the next one exactly, so a new wording has to be made there
  // too.
  if (field.GetSessionID().empty()) return {"Type a session ID (or press Generate), then press Join", StepTone::Act, notes};
  return {"Press Join to join session \"" + field.GetSessionID() + "\"", StepTone::Act, notes};
}

void ProvideLowLevelNetworkingNextStep(engine::Scene& scene, SessionJoinPanel* panel, NetworkStatus* status) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [panel = Ref<SessionJoinPanel>(panel), status = Ref<NetworkStatus>(status)](engine::Application&) {
        if (auto step = UntilConnected(panel.get(), status.get())) return *step;
        const auto& networking = *panel->networking();
        // An empty peer list keeps the tone at Act. The step is not latched: should the list
        // become empty again after Done, this one returns.
        if (networking.OtherPeers().empty()) return AloneInSession(networking);
        return NextStep{"Connected: press Send Debug Message; each other phone logs four \"Got debug data\" lines, "
                        "one per channel",
                        StepTone::Done, PeerNotes(networking)};
      });
}

void ProvidePersistentKeyValueNextStep(engine::Scene& scene, SessionJoinPanel* panel, NetworkStatus* status,
                                       PersistentKeyValueExampleManager* manager) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [panel = Ref<SessionJoinPanel>(panel), status = Ref<NetworkStatus>(status),
              manager = Ref<PersistentKeyValueExampleManager>(manager)](engine::Application&) {
        if (auto step = UntilConnected(panel.get(), status.get())) return *step;
        const auto& networking = *panel->networking();
        // The builder leaves the server swatch inactive, so an active one is read as the sign that
        // the store has reported a colour. A missing manager or swatch counts as not reported and
        // keeps the tap step. Other peers are not looked at, so a phone alone in its session can
        // reach Done too.
        const auto* server = manager ? manager->_serverBlob.get() : nullptr;
        if (server == nullptr || !server->gameObject().activeSelf())
          return NextStep{"Tap the empty part of the screen to store a random colour under \"Color\"", StepTone::Act,
                          PeerNotes(networking)};
        return NextStep{"Stored: the right swatch shows the colour the store reports; a tap here or on the other "
                        "phone changes it on both",
                        StepTone::Done, PeerNotes(networking)};
      });
}

}  // namespace Korvel::TORVExamples
