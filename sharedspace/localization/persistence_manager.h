// PersistenceManager: keeps content at every map the device has localized against, for as long as
// the scene lives. The first success for a map creates an anchor object named after the map at
// the scene root, with one copy of the content template under it; each later success for that map
// moves the anchor to the new pose, so the content follows the refined localization. A clear
// destroys every anchor with its content. Nothing is written to storage.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "arplatform/localization/ar_localization_event_manager.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace Korvel::TORVExamples::Localization {

class PersistenceManager : public engine::Behaviour<PersistenceManager> {
 public:
  engine::Ref<arplatform::ARLocalizationEventManager> _localizationEventManager;
  engine::Ref<engine::GameObject> _persistedContentTemplate;  // may be unset: anchors stay empty

  void Start() override;

  // Coordinate-space identifier → the anchor object; absent until Start with an
  // event manager.
  const std::optional<std::map<std::string, engine::Ref<engine::GameObject>>>& localizations() const {
    return _localizations;
  }

 private:
  void OnSucceeded(const arplatform::LocalizationEvent& e);
  void OnCleared();

  engine::Transient<std::optional<std::map<std::string, engine::Ref<engine::GameObject>>>> _localizations;
  engine::SubscriptionSet _subscriptions;
};

}  // namespace Korvel::TORVExamples::Localization
