// The side panel's next step for the two tap-to-place samples, read each frame from the scene's
// live state: the session and its tracking, the planes found, where on the screen a tap would
// land on the floor, and what the last tap did. The phones' screens are left as they are.
// Each Provide... call installs the provider for the scene being built; the Refs it keeps read
// as empty once the scene is gone, and the provider then says the scene is not ready.
#pragma once

#include "arplatform/ar_session_manager.h"
#include "engine/scene/scene.h"
#include "shell/scene_guidance.h"

namespace Korvel::TORVExamples {

class ARHitTester;
class AnchorsWithoutPlanesExampleManager;

// Hit tester: look until planes show, tap the floor where the panel says, then the cube stands on
// the floor (or on which surface it landed).
shell::NextStep HitTesterNextStep(const ARHitTester* tester, const arplatform::ARSessionManager* session);
void ProvideHitTesterNextStep(engine::Scene& scene, ARHitTester& tester, arplatform::ARSessionManager& session);

// Anchors sample: tap the floor where the panel says, wait for the anchor, then tap a cube to
// remove it or press Clear Anchors.
shell::NextStep AnchorsNextStep(const AnchorsWithoutPlanesExampleManager* manager,
                                const arplatform::ARSessionManager* session);
void ProvideAnchorsNextStep(engine::Scene& scene, AnchorsWithoutPlanesExampleManager& manager,
                            arplatform::ARSessionManager& session);

}  // namespace Korvel::TORVExamples
