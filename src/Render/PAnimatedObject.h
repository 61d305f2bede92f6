// The visual of a scene object whose mesh is animated by vertex frames: it
// holds the object's named vertex animations, plays one from a start time at
// a speed, counts completed passes, can stop after a number of them (the
// second-to-last frame then stays), and tells a listener when it stops
// ("animation_stopped") and once a pass when a chosen frame is reached
// ("animation_report"). As a renderable it writes the frame for the game
// time, placed by its owner's world matrix.
//
// The play advances from the animation manager's task every kernel pass
// (Advance), not from drawing, so an object that is not drawn still counts
// its passes, stops and reports. What is drawn is a function of the game
// time alone, so the counts taken at submission and the vertices written at
// fill always describe the same frame. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Render/PAnimation.h"
#include "Render/PMaterial.h"
#include "Render/PRenderable.h"
#include "Render/PTexAnim.h"

class CPRenderNode;

class CPAnimatedObject : public CPRenderable {
 public:
  // `owner` places the vertices and receives the stop and report events; not
  // owned, may be null (nothing is drawn then). Enters the animation
  // manager's list when there is a manager.
  explicit CPAnimatedObject(CPRenderNode* owner);
  ~CPAnimatedObject() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPAnimatedObject"; }

  bool IsStatic() const override { return false; }
  void SetStatic(bool) override {}
  // The counts of the frame Fill writes for the current game time; 0 without
  // an animation, a frame or an owner.
  int GetVertexCount() override;
  int GetIndexCount() override;
  // Writes that frame's vertices (positions by the owner's world matrix,
  // normals by its upper 3x3), runs them through the texture animators when
  // they are on, and writes its indices plus base, each triangle reversed
  // when the owner's matrix mirrors.
  void Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool once) override;
  void FillIndices(uint16_t*, int, uint16_t*, uint16_t*) override {}
  const CPSmartPtr<CPMaterial>& GetMaterial() const override { return m_material; }

  // Files the animation under the name (replacing one of that name); the
  // first one becomes current.
  void AddAnimation(const std::string& name, const CPSmartPtr<CPAnimation>& animation);
  // Starts the named animation at game time + startOffset (seconds) at the
  // speed; loopLimit > 0 stops it after that many passes; reportFrame >= 0
  // reports once a pass at the first frame numbered at least that. The
  // listener (a script, or an object whose script takes the commands)
  // receives the commands with its own handle as parameter. Nothing when the
  // object has no animation of that name.
  void Play(const std::string& name, float speed, int32_t loopLimit, int32_t reportFrame,
            const CPSmartPtr<CPObject>& listener, float startOffset);
  // Brings the play to the game time: counts the passes completed since the
  // last call, stops at the loop limit and sends the events. Called once a
  // kernel pass by the animation manager's task.
  void Advance();

  void SetMaterial(const CPSmartPtr<CPMaterial>& material) { m_material = material; }
  void SetOwner(CPRenderNode* owner) { m_owner = owner; }
  // Takes ownership; the animators run in the order they were added.
  void AddTexAnim(CPTexAnim* anim);

  // Copies the source's animations into this map, its play state, listener,
  // material and animators (cloned). The owner stays.
  virtual void CopyFrom(const CPAnimatedObject& source);

  const std::string& GetCurrentName() const { return m_currentName; }
  CPAnimation* GetCurrentAnimation() const { return m_currentAnimation.Get(); }
  CPAnimation* FindAnimation(const std::string& name) const;
  int32_t GetLoopCount() const { return m_loopCount; }
  bool IsStopped() const { return m_stopped; }
  float GetSpeed() const { return m_speed; }
  // The number of the frame drawn for the game time; -1 when there is none.
  int32_t GetDrawnFrame() const;

 private:
  // The frame and the completed passes of the play at a game time.
  struct Position {
    int32_t frame = -1;
    int64_t passes = 0;
  };
  Position PositionAt(double gameTime) const;
  // The frame the play stops on.
  int32_t StopFrame() const;
  const CPAnimationFrame* DrawnFrameRecord() const;
  void Notify(const char* command);

  CPRenderNode* m_owner;
  CPSmartPtr<CPMaterial> m_material;
  std::unordered_map<std::string, CPSmartPtr<CPAnimation>> m_animations;
  CPSmartPtr<CPAnimation> m_currentAnimation;
  // Game time (seconds) of frame 0 of the current play.
  double m_startTime = 0;
  int32_t m_loopLimit = 0;
  int32_t m_loopCount = 0;
  int32_t m_reportedFrame = -1;
  int32_t m_reportFrame = -1;
  float m_speed = 1.0f;
  CPSmartPtr<CPObject> m_listener;
  // Number of the frame last reached by Advance; -1 before the first.
  int32_t m_shownFrame = -1;
  bool m_stopped = false;
  std::string m_currentName;
  bool m_animatorsOn = false;
  std::vector<std::unique_ptr<CPTexAnim>> m_texAnims;
};
