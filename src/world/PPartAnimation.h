// A part animation: the kernel task that walks one scene object through a
// list of timed key matrices. Every pass it advances the time through the
// keys and gives the owner the element-wise blend of the current key and the
// next one as its animation matrix, which the owner applies in its own space
// before its pose (so its children and its drawing follow). Reaching key
// n - 2 ends a pass through the list (keys n - 2 and n - 1 are only blend
// targets): the owner is told (CPGameObject::OnAnimationEnd), then a looping
// list starts again from key 0 with the time left over and any other stops.
//
// Lists the plain walk cannot play are given a meaning: with fewer than
// three keys a pass ends at the last key; a list whose pass takes no time
// (no keys, one key, or durations all 0) holds its first key, and a
// non-looping one ends at its first update. Durations that are negative or
// not finite count as 0. A long frame never walks more than a remainder of
// one pass; each completed pass still gives one notification, at most
// kMaxPassesPerUpdate in one update.
//
// Owned by its scene object, which deletes it; the kernel only holds it.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/PTask.h"
#include "platform/Math3D.h"

class CPGameObject;

class CPPartAnimation : public CPTask {
 public:
  static constexpr int kMaxPassesPerUpdate = 16;

  CPPartAnimation() = default;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPPartAnimation"; }
  // A game task.
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  void Update() override;

  // Replaces the keys and their durations (seconds); the longer list is cut
  // to the shorter.
  void SetKeys(const std::vector<PMatrix>& keys, const std::vector<float>& durations);
  // Copies the other task's keys, durations and loop flag; the time, the key
  // and the owner stay.
  void CopyKeys(const CPPartAnimation& other);
  // Back to the start of key 0.
  void Rewind();

  // The object that is moved and told; not owned.
  void SetOwner(CPGameObject* owner) { m_owner = owner; }
  CPGameObject* GetOwner() const { return m_owner; }
  void SetLoop(bool loop) { m_loop = loop; }
  bool IsLooping() const { return m_loop; }

  const std::vector<PMatrix>& GetKeys() const { return m_keys; }
  const std::vector<float>& GetDurations() const { return m_durations; }
  int32_t GetIndex() const { return m_index; }
  float GetElapsed() const { return m_elapsed; }
  // The blend given to the owner by the last update.
  const PMatrix& GetBlend() const { return m_blend; }

 private:
  // The key whose arrival ends a pass.
  int32_t EndIndex() const;
  void ApplyBlend();
  void NotifyOwner();

  std::vector<PMatrix> m_keys;
  std::vector<float> m_durations;
  CPGameObject* m_owner = nullptr;
  float m_elapsed = 0;
  int32_t m_index = 0;
  bool m_loop = false;
  PMatrix m_blend;
};
