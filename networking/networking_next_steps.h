// What the user of a networking sample should do now, for the window's side panel: joining a
// session through the scene's session field, then what each sample shows once connected. The
// providers read the scene's live components (the field, the status indicator, the session,
// the swatches) each time the panel asks.
#pragma once

#include "engine/scene/scene.h"
#include "networking/persistent_key_value_example_manager.h"
#include "networking/session_join_panel.h"
#include "networking/widgets/network_status.h"
#include "networking/widgets/session_id_field.h"
#include "shell/scene_guidance.h"

namespace Korvel::TORVExamples {

// The step before joining with a session field: type or generate an identifier, then Join.
shell::NextStep JoinWithSessionField(const Helpers::SessionIDField& field);

// Registered by the scenes' builders with the components they made.
void ProvideLowLevelNetworkingNextStep(engine::Scene& scene, SessionJoinPanel* panel, Helpers::NetworkStatus* status);
void ProvidePersistentKeyValueNextStep(engine::Scene& scene, SessionJoinPanel* panel, Helpers::NetworkStatus* status,
                                       PersistentKeyValueExampleManager* manager);

}  // namespace Korvel::TORVExamples
