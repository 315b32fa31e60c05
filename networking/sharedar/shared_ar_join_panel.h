// The shared-AR scenes' joining component: keeps the join button disabled until the shared-AR
// resources are preloaded (the preload manager's features are in the cache), then on the join
// button makes a shared-AR networking session on the scene's AR session and joins the identifier
// in the session field; the leave button leaves. The session is disposed with the scene.
#pragma once

#include <memory>
#include <string>

#include "arplatform/ar_session_manager.h"
#include "arplatform/preload/feature_preload_manager.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/ui/widgets.h"
#include "networking/widgets/session_id_field.h"

namespace Korvel::TORVExamples {

class SharedArJoinPanel : public engine::Behaviour<SharedArJoinPanel> {
 public:
  engine::Ref<Helpers::SessionIDField> idField;
  engine::Ref<engine::Button> joinButton;
  engine::Ref<engine::Button> leaveButton;
  engine::Ref<arplatform::FeaturePreloadManager> preloadManager;
  engine::Ref<arplatform::ARSessionManager> arSessionManager;
  engine::Ref<engine::Text> preloadText;  // "Preparing shared AR: 40%", may be absent

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void Join();
  void Leave();
  bool preloaded() const { return _preloaded; }
  const std::shared_ptr<arplatform::SharedARNetworking>& session() const { return _session; }

 private:
  void OnProgress(const arplatform::PreloadProgressUpdatedArgs& args);

  engine::Transient<bool> _preloaded;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::SubscriptionSet _subs;
};

}  // namespace Korvel::TORVExamples
