/*
 * Turns queued raw events into the state that scenes read for one frame. The Queue methods only
 * append to one queue; Sample clears the one-frame flags, applies events in order of arrival and
 * then rebuilds the touch list from the fingers it tracks. When an event would hide an earlier
 * change of the same finger, key or button, Sample stops there and leaves it and everything behind
 * it for the next frame.
 */
#include "engine/input/input.h"

#include <algorithm>

namespace engine {

Touch Input::GetTouch(int index) const {
  if (index < 0 || index >= touchCount()) return {};
  return _touches[static_cast<size_t>(index)];
}

bool Input::anyKeyDown() const {
  return std::any_of(_keysDown.begin(), _keysDown.end(), [](bool b) { return b; }) ||
         std::any_of(_buttonsDown.begin(), _buttonsDown.end(), [](bool b) { return b; });
}

void Input::QueueTouchDown(int fingerId, Vector2 p) { _queue.push_back({RawEvent::Down, fingerId, p, true, {}}); }
void Input::QueueTouchMove(int fingerId, Vector2 p) { _queue.push_back({RawEvent::Move, fingerId, p, true, {}}); }
void Input::QueueTouchUp(int fingerId, Vector2 p, bool cancelled) {
  _queue.push_back({cancelled ? RawEvent::Cancel : RawEvent::Up, fingerId, p, false, {}});
}
void Input::QueueKey(KeyCode key, bool down) { _queue.push_back({RawEvent::Key, static_cast<int>(key), {}, down, {}}); }
void Input::QueueButton(GamepadButton b, bool down) {
  _queue.push_back({RawEvent::Button, static_cast<int>(b), {}, down, {}});
}
void Input::QueueScroll(Vector2 delta) { _queue.push_back({RawEvent::Scroll, 0, delta, false, {}}); }
void Input::QueueText(const std::string& utf8) { _queue.push_back({RawEvent::Text, 0, {}, false, utf8}); }

bool Input::IsFingerDown(int fingerId) const {
  for (const auto& f : _fingers)
    if (f.id == fingerId && f.down) return true;
  // The kind must be checked as well as the id, because key and button events store their codes in
  // the same field.
  for (const auto& e : _queue)  // queued but not sampled yet
    if (e.id == fingerId && (e.kind == RawEvent::Down)) return true;
  return false;
}

void Input::Sample() {
  // Fingers that ended last frame disappear now.
  std::erase_if(_fingers, [](const FingerState& f) { return !f.down; });
  // The fingers left here were in last frame's list, so they are past Began. Those added below
  // start with false and get Began at the end of this call.
  for (auto& f : _fingers) f.reportedBegan = true;
  // Only the one-frame edges are cleared. _keys and _buttons hold what is down and carry over
  // between frames.
  _keysDown.fill(false);
  _keysUp.fill(false);
  _buttonsDown.fill(false);
  _scrollDelta = {};
  _inputString.clear();

  std::vector<int> begunNow;
  std::array<bool, kKeys> keyChanged{};
  std::array<bool, kButtons> buttonChanged{};
  while (!_queue.empty()) {
    const RawEvent& e = _queue.front();
    auto finger = std::find_if(_fingers.begin(), _fingers.end(), [&](const FingerState& f) { return f.id == e.id; });
    bool stop = false;
    switch (e.kind) {
      case RawEvent::Down:
        if (finger != _fingers.end()) {
          stop = true;  // the previous touch of this finger must end first
        } else {
          _fingers.push_back({e.id, ToEngine(e.pos), ToEngine(e.pos), true, false, false});
          begunNow.push_back(e.id);
        }
        break;
      case RawEvent::Move:
        if (finger != _fingers.end()) finger->pos = ToEngine(e.pos);
        break;
      case RawEvent::Up:
      case RawEvent::Cancel:
        if (finger == _fingers.end()) break;
        // A quick double tap queued as Down, Up, Down takes three frames: Began, then Ended, then
        // Began again once the lifted finger has been erased.
        if (std::find(begunNow.begin(), begunNow.end(), e.id) != begunNow.end()) {
          stop = true;  // report Began this frame, the end in the next
        } else {
          finger->pos = ToEngine(e.pos);
          finger->down = false;
          finger->cancelled = e.kind == RawEvent::Cancel;
        }
        break;
      case RawEvent::Key: {
        size_t k = static_cast<size_t>(e.id);
        if (k >= kKeys) break;
        // A second change of the same key waits, so a press and release queued together give
        // GetKeyDown in this frame and GetKeyUp in the next. A repeated event with the same state
        // passes through without a new edge.
        if (keyChanged[k] && _keys[k] != e.down) {
          stop = true;
          break;
        }
        if (_keys[k] != e.down) {
          keyChanged[k] = true;
          (e.down ? _keysDown : _keysUp)[k] = true;
        }
        _keys[k] = e.down;
        break;
      }
      case RawEvent::Button: {
        size_t b = static_cast<size_t>(e.id);
        if (b >= kButtons) break;
        if (buttonChanged[b] && _buttons[b] != e.down) {
          stop = true;
          break;
        }
        if (_buttons[b] != e.down) {
          buttonChanged[b] = true;
          if (e.down) _buttonsDown[b] = true;
        }
        _buttons[b] = e.down;
        break;
      }
      case RawEvent::Scroll: _scrollDelta += e.pos; break;
      case RawEvent::Text: _inputString += e.text; break;
    }
    // Leaving before pop_front keeps the refused event at the head of the queue, where the next
    // Sample meets it first.
    if (stop) break;
    _queue.pop_front();
  }

  _touches.clear();
  for (auto& f : _fingers) {
    Touch t;
    t.fingerId = f.id;
    t.position = f.pos;
    t.deltaPosition = f.pos - f.lastReported;
    if (!f.reportedBegan) {
      t.phase = TouchPhase::Began;
      // A Down and a Move sampled together give Began at the moved position, and the distance
      // between them is not reported as movement.
      t.deltaPosition = {};
    } else if (!f.down) {
      t.phase = f.cancelled ? TouchPhase::Canceled : TouchPhase::Ended;
    } else {
      t.phase = t.deltaPosition.sqrMagnitude() > 0.0f ? TouchPhase::Moved : TouchPhase::Stationary;
    }
    f.lastReported = f.pos;
    _touches.push_back(t);
  }
}

}  // namespace engine
