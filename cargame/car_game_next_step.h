// The car game's next step for the window's side panel, read each frame from the game's live
// state: the mission (which item waits for placement, which flags are reached), the waiting
// reticle's spot (no surface, a wall, too close to the car, higher than the car can reach, or
// allowed, with its distance from the car), and once every item stands, the nearest unreached flag as seen from the car (its distance
// and side), until the mission is complete. Cheap: it walks the mission's few items and the
// manager's reticle holders, nothing else.
#pragma once

#include "arplatform/ar_mesh_manager.h"
#include "cargame/missions/player_mission_manager.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "shell/scene_guidance.h"

// Where a point lies as seen from the car, in words: "ahead of the car", "ahead left of the car",
// "left of the car", "behind the car" and so on. `bearingDegrees` turns right from the car's
// forward direction (-180..180).
const char* CarRelativeSide(float bearingDegrees);

// The next step for a game run by `manager` (null: none), whose AR camera is `camera`, with the
// room's mesh built by `meshing` (either may be null).
shell::NextStep CarGameNextStep(const PlayerMissionManager* manager, const engine::Camera* camera,
                                const arplatform::ARMeshManager* meshing);

// Gives the scene's guidance service the provider above for the scene being built.
void ProvideCarGameNextStep(engine::Scene& scene, PlayerMissionManager* manager, engine::Camera* camera,
                            arplatform::ARMeshManager* meshing);
