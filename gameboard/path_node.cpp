/*
 * Builds search nodes that take their height from a surface, or 0 when it is null; the variant
 * with a parent delegates and then marks the parent as set.
 */
#include "gameboard/path_node.h"

#include "gameboard/surface.h"

namespace Korvel::TORVExamples::Gameboard {

PathNode::PathNode(Vector2Int coordinates, const Gameboard::Surface* surface)
    : Coordinates(coordinates), Elevation(surface != nullptr ? surface->Elevation() : 0.0f), Surface(surface) {}

PathNode::PathNode(Vector2Int coordinates, const Gameboard::Surface* surface, Vector2Int parentCoordinates)
    : PathNode(coordinates, surface) {
  ParentCoordinates = parentCoordinates;
  HasParent = true;
}

}  // namespace Korvel::TORVExamples::Gameboard
