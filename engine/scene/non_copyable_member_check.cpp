// Compiled only by the test "scene.non_copyable_member_is_refused", which expects this file to be
// refused with the engine's message: a component may not hold a move-only member directly.
#include <memory>

#include "engine/scene/component.h"

struct HoldsAUniquePtr : engine::Behaviour<HoldsAUniquePtr> {
  std::unique_ptr<int> owned;
};

int main() {
  HoldsAUniquePtr component;
  return component.Clone() != nullptr ? 0 : 1;
}
