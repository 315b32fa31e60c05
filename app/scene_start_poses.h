// Where each phone of a window starts in a scene. Most scenes use the window's default (phones
// side by side, turned towards one point ahead of them: WindowCameraControls::StartPose); a scene
// that needs its players elsewhere says so here, by scene name, and works out the places from the
// room it runs in (never from names of the room's objects):
// - Pong and PongHLAPI: the first phone (the one expected to host) stands at one end of where
//   the court fits in the room, looking along the room's long side at the court's centre, so a
//   tap at the middle of its screen places the court there; the second phone stands at the far
//   end facing it, beside the room's feature-rich object so it sees it. The host's session space
//   takes its heading from the host phone, so the court lies along the room.
// - SharedARSession and PeerSyncState: the phones stand on an arc round the room's feature-rich
//   object (the one shared AR maps), 1.5 to 2.5 m from it, all facing it, each with a clear view.
// Without a floor or such an object in the room the default poses are kept. A room that names a
// spot "start_SCENE_K" (a camera pose, docs/environments.md) puts phone K of that scene there
// instead, for any scene.
#pragma once

#include <string_view>

#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/world.h"

namespace torv {

// The start pose of phone `index` of `count` in the scene named `scene`, in the room `room`
// (whose environment camera is the default start).
arplatform::sim::CameraPose SceneStartPose(std::string_view scene, const arplatform::sim::World& room, int index,
                                           int count);

}  // namespace torv
