// Input devices scripted by the test: it sets the keys and buttons that are down
// and the movement of the next poll. Movement, wheel and the edges of the
// presses and releases are consumed by a poll; keys and buttons stay until
// changed.
#pragma once

#include <vector>

#include "platform/input/InputDevice.h"

class FakeInputDevice final : public IInputDevice {
 public:
  FakeInputDevice() {
    state.keyboardRead = true;
    state.mouseRead = true;
  }

  void Press(uint8_t code) {
    state.keys[code] = kKeyDownBit;
    state.edges.push_back({InputEdge::Device::kKey, code, true});
  }
  void Release(uint8_t code) {
    state.keys[code] = 0;
    state.edges.push_back({InputEdge::Device::kKey, code, false});
  }
  void SetButton(int button, bool down) {
    state.mouseButtons[button] = down ? kKeyDownBit : 0;
    state.edges.push_back({InputEdge::Device::kMouseButton, uint8_t(button), down});
  }
  void Move(int32_t dx, int32_t dy) {
    state.mouseX += dx;
    state.mouseY += dy;
  }
  void TurnWheel(int32_t amount) { state.mouseWheel += amount; }

  bool Open(InputDeviceError& error) override {
    ++openCalls;
    if (failOpen) {
      error = {"FakeOpen", "the test refused to open the devices"};
      return false;
    }
    open = true;
    return true;
  }
  void Close() override { open = false; }
  bool IsOpen() const override { return open; }
  bool HasJoystick() const override { return false; }
  void SetActive(bool isActive) override { active = isActive; }
  void Poll(InputSnapshot& snapshot) override {
    ++polls;
    snapshot = state;
    // A device that cannot be read delivers none of its edges.
    std::erase_if(snapshot.edges, [&](const InputEdge& edge) {
      return edge.device == InputEdge::Device::kKey ? !state.keyboardRead : !state.mouseRead;
    });
    state.mouseX = state.mouseY = state.mouseWheel = 0;
    state.edges.clear();
  }

  // What the next poll delivers.
  InputSnapshot state;
  bool failOpen = false;
  bool open = false;
  bool active = false;
  int openCalls = 0;
  int polls = 0;
};
