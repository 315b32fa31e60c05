/*
 * Forwards a component's calls to its GameObject and Application, and keeps its enabled flag and
 * list slots consistent when toggled, copied or destroyed.
 */
#include "engine/scene/component.h"

#include "engine/scene/application.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/game_object.h"

namespace engine {

// Attachment, lifecycle flags and list slots keep their defaults, so a copy starts unattached and
// not yet awoken.
Component::Component(const Component& other) : EngineObject(other), _enabled(other._enabled) {}

Component::~Component() {
  // Lists hold pointers to their components, so they must outlive them.
  for (const ListSlot& slot : _slots) slot.list->Forget(slot.index);
}

Transform& Component::transform() const { return _gameObject->transform(); }
Application& Component::app() const { return _gameObject->app(); }
const std::string& Component::name() const { return _gameObject->name; }

bool Component::isActiveAndEnabled() const { return _enabled && _gameObject->activeInHierarchy(); }

void Component::enabled(bool value) {
  if (_enabled == value) return;
  _enabled = value;
  // Without an object in a live scene the flag is just stored; app() needs a non-null _gameObject.
  if (_gameObject == nullptr || _gameObject->scene() == nullptr || _gameObject->scene()->building()) return;
  if (!_gameObject->activeInHierarchy()) return;
  app().SetEnabledState(*this, value);
}

RoutineHandle Component::StartRoutine(Routine routine) { return app().routines().Start(std::move(routine), this); }
void Component::StopRoutine(RoutineHandle handle) { app().routines().Stop(handle); }
void Component::StopAllRoutines() { app().routines().StopAll(this); }

}  // namespace engine
