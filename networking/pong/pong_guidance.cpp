/*
 * Builds the sync display once, at scene-build time, and leaves later updates to the helper
 * components it wires up. The row is made as a template and handed, with the layout group, to the
 * tracking list; the help component gets its own text and backdrop. Every vertical position
 * derives from `top`, so the whole band moves together when the caller shifts it.
 */
#include "networking/pong/pong_guidance.h"

#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"
#include "networking/widgets/sync_state_help_text.h"
#include "networking/widgets/sync_state_tracked_peer.h"
#include "networking/widgets/sync_state_tracking_list.h"
#include "shell/shell_scenes.h"

using engine::Color;
using engine::GameObject;
using engine::Ref;

namespace Korvel::TORVExamples::Pong {

namespace {
const Color kBackdrop{0.0f, 0.0f, 0.0f, 0.5f};
constexpr float kRowHeight = 48;
}  // namespace

void BuildSyncGuidance(engine::Scene& scene, float top) {
  const float w = static_cast<float>(scene.app().input().screen().width);

  // Two rows (this phone and the other player) in small type under the score.
  GameObject* list = scene.CreateObject("PeerTrackers");
  auto* layout = list->AddComponent<engine::VerticalLayoutGroup>();
  // Room for two rows of 48, the 6 pixel spacing and 2 to spare: 104 pixels. With `top` at 210 the
  // list ends at 314.
  layout->rect = {40, top, w * 0.6f, 2 * kRowHeight + 8};
  layout->spacing = 6;
  GameObject* row = scene.CreateTemplate("PeerTrackerRow");
  auto* background = row->AddComponent<engine::Image>();
  background->rect = {0, 0, w * 0.6f, kRowHeight};
  background->color = kBackdrop;
  // Rows only display state, so their images stay out of UI hit testing.
  background->raycastTarget = false;
  // Parts of the row are created through row->scene(), so that they live where the template lives
  // and not in the scene being built.
  GameObject* swatch = row->scene()->CreateObject("Indicator");
  swatch->transform().SetParent(&row->transform(), false);
  auto* swatchImage = swatch->AddComponent<engine::Image>();
  swatchImage->rect = {10, 10, 28, 28};
  swatchImage->raycastTarget = false;
  GameObject* label = row->scene()->CreateObject("IndicatorText");
  label->transform().SetParent(&row->transform(), false);
  auto* labelText = label->AddComponent<engine::Text>();
  // The swatch ends at x = 38, so the text starts 12 pixels after it and stops 10 before the row's
  // right edge.
  labelText->rect = {50, 6, w * 0.6f - 60, kRowHeight - 8};
  labelText->fontSize = 26;
  auto* tracked = row->AddComponent<Helpers::SyncStateTrackedPeer>();
  tracked->_connectedIndicator = Ref<engine::Image>(swatchImage);
  tracked->_connectedIndicatorText = Ref<engine::Text>(labelText);
  auto* tracking = scene.CreateObject("SyncStateTrackingList")->AddComponent<Helpers::SyncStateTrackingList>();
  tracking->_peerTrackers = Ref<engine::VerticalLayoutGroup>(layout);
  tracking->_rowTemplate = Ref<GameObject>(row);

  // The instruction for the own state, below the rows; hidden when there is none (stable).
  const float helpTop = top + 2 * kRowHeight + 24;
  GameObject* backdrop = scene.CreateObject("HelpBackdrop");
  auto* image = backdrop->AddComponent<engine::Image>();
  // With `top` at 210 this starts at 210 + 96 + 24 = 330, 16 pixels below the list's end.
  image->rect = {30, helpTop, w - 60, 140};
  image->color = kBackdrop;
  GameObject* text = shell::MakeText(scene, "HelpText", "", {50, helpTop + 10, w - 100, 120}, 30);
  auto* help = scene.CreateObject("SyncStateHelpText")->AddComponent<Helpers::SyncStateHelpText>();
  help->_helpText = Ref<engine::Text>(text->GetComponent<engine::Text>());
  help->_backdrop = Ref<engine::Image>(image);
}

}  // namespace Korvel::TORVExamples::Pong
