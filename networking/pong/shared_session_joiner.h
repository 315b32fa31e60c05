// The Pong scenes' join button action: makes the shared-AR networking session on the scene's AR
// session (run again with shared experience on) and joins the fixed session name. Joining starts
// tracking afresh where the phone stands, so the host's session space (and with it the court,
// which lies along its z) takes the heading the phone has when Join is pressed.
//
// It also watches the session for the other side going away: when the host leaves, the session
// closes for this phone; when the other player leaves, the host stays alone. Either way the
// status text says so and the "Play again" button appears, which loads the scene afresh (the
// game has no reset of its own), from where Join joins a new game.
//
// Main thread only. Disposes the session it made when destroyed.
#pragma once

#include <memory>
#include <string>

#include "arplatform/ar_session_manager.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Pong {

class SharedSessionJoiner : public engine::Behaviour<SharedSessionJoiner> {
 public:
  engine::Ref<arplatform::ARSessionManager> arSessionManager;
  engine::Ref<engine::Button> joinButton;           // hidden once pressed
  engine::Ref<engine::GameObject> playAgainButton;  // shown once the other side has left
  engine::Ref<engine::GameObject> statusPanel;      // holds statusText; shown with a message
  engine::Ref<engine::Text> statusText;
  std::string sessionName = "TORV-Pong";

  void Start() override;
  void Join();
  // Loads this scene afresh, leaving the session.
  void PlayAgain();
  void OnDestroy() override;

  const std::shared_ptr<arplatform::SharedARNetworking>& session() const { return _session; }
  // The host left while this phone played as the other player (the session closed).
  bool hostLeft() const { return _hostLeft; }
  // The other player left while this phone hosted.
  bool otherPlayerLeft() const { return _otherLeft; }

 private:
  void ShowStatus(const std::string& text);

  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::SubscriptionSet _subs;
  engine::Transient<bool> _connectedAsGuest, _hostLeft, _otherLeft;
};

}  // namespace Korvel::TORVExamples::Pong
