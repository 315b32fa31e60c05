/*
 * Turns success and clear events into changes of one table of anchors, which Start creates before
 * it subscribes, so both handlers can dereference it unchecked.
 */
#include "sharedspace/localization/persistence_manager.h"

#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

using namespace engine;

namespace Korvel::TORVExamples::Localization {

void PersistenceManager::Start() {
  if (!_localizationEventManager) return;
  _localizations.emplace();
  _subscriptions.Add(_localizationEventManager->succeeded().Subscribe(
      [this](const arplatform::LocalizationEvent& e) { OnSucceeded(e); }));
  _subscriptions.Add(
      _localizationEventManager->cleared().Subscribe([this](const arplatform::LocalizationEvent&) { OnCleared(); }));
}

void PersistenceManager::OnSucceeded(const arplatform::LocalizationEvent& e) {
  const arplatform::CoordinateSpace& space = *e.coordinateSpace;
  const std::string& id = space.identifier.ToString();
  app().log().Info("Localization succeeded: " + id);
  auto& table = *_localizations;
  auto it = table.find(id);
  // An entry whose Ref is empty counts as missing; insert_or_assign then overwrites it, where a
  // plain insert would keep the empty one.
  if (it == table.end() || !it->second) {
    GameObject* anchor = gameObject().scene()->CreateObject(id);
    it = table.insert_or_assign(id, Ref<GameObject>(anchor)).first;
    if (_persistedContentTemplate) app().Instantiate(*_persistedContentTemplate, &anchor->transform());
  }
  it->second->transform().SetPositionAndRotation(space.transform.GetPosition(), space.transform.rotation());
}

void PersistenceManager::OnCleared() {
  // Objects last until the frame ends but the table is emptied now, so a success later in the same
  // frame creates a new anchor instead of moving a dying one.
  for (auto& [id, anchor] : *_localizations)
    if (anchor) app().Destroy(anchor.get());
  _localizations->clear();
  app().log().Info("Localization cleared");
}

}  // namespace Korvel::TORVExamples::Localization
