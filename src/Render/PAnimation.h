// Vertex animations: the frames of one animated mesh node, each a complete
// vertex and index array, read from an animation block inside an animated
// mesh file, and the manager that keeps every animation by name so that all
// copies of a model share one set of frames.
//
// Ownership: the manager owns every animation it made and deletes them when
// it is deleted (the shell deletes it after the main loop); animated objects
// hold CPSmartPtr references, which read as null once that has happened.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Render/PVertex.h"
#include "engine/PBoundingBox.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"

class CPAnimatedObject;
class CPFileReader;
class CPTask;

// One frame of an animation; `number` is its index in the frame list.
struct CPAnimationFrame {
  std::vector<CPVertex> vertices;
  std::vector<uint16_t> indices;
  int32_t number = 0;
};

class CPAnimation : public CPObject {
 public:
  // Seconds per unit of the block's frame time (1/2400 s).
  static constexpr float kFrameTimeUnit = 0.00041666668f;

  // An empty animation filed under `name` in the manager's map, when there
  // is a manager.
  explicit CPAnimation(const std::string& name);
  // Leaves the manager's map when the entry of its name is this animation.
  ~CPAnimation() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPAnimation"; }

  // Reads one animation block at the reader's position and leaves the reader
  // after it. Every vertex gets `vertexColor` as its diffuse colour. False
  // (frames unchanged, reader position undefined) when a count does not fit
  // the bytes left, a frame has more vertices than 16-bit indices reach, its
  // index count is no whole number of triangles or an index lies beyond its
  // vertices.
  bool Load(CPFileReader& reader, uint32_t vertexColor);

  const std::string& GetName() const { return m_name; }
  int32_t GetFrameCount() const { return m_frameCount; }
  // Seconds per frame and for the whole animation; 0 or less for a block
  // whose frame time is 0 or less (such an animation shows frame 0 only).
  float GetFrameDuration() const { return m_frameDuration; }
  float GetTotalDuration() const { return m_totalDuration; }
  const std::vector<CPAnimationFrame>& GetFrames() const { return m_frames; }
  // Encloses every vertex position of every frame.
  const CPBoundingBox& GetBoundingBox() const { return m_box; }

 private:
  std::string m_name;
  float m_totalDuration = 0;
  int32_t m_frameCount = 0;
  float m_frameDuration = 0;
  std::vector<CPAnimationFrame> m_frames;
  CPBoundingBox m_box;
};

class CPAnimationManager {
 public:
  CPAnimationManager();
  // Deletes every animation it made.
  virtual ~CPAnimationManager();
  CPAnimationManager(const CPAnimationManager&) = delete;
  CPAnimationManager& operator=(const CPAnimationManager&) = delete;

  static CPAnimationManager* Instance() { return s_instance; }

  // The animation of that name (node name "&" mesh file name), made on the
  // first request, filled from the block at the reader's position on every
  // request (the same file gives the same frames). Empty when the block is
  // malformed; an animation that held frames keeps them then.
  CPSmartPtr<CPAnimation> GetAnimation(const std::string& name, CPFileReader& reader,
                                       uint32_t vertexColor);
  // The animation of that name, or null.
  CPAnimation* FindAnimation(const std::string& name) const;
  size_t GetAnimationCount() const { return m_animations.size(); }

  // Called by CPAnimation's constructor and destructor.
  void Register(CPAnimation* animation);
  void Unregister(CPAnimation* animation);

  // Animated objects enter themselves while they live, so that their plays
  // advance (count loops, stop, report) every kernel pass whether or not they
  // are drawn.
  void AddAnimatedObject(CPAnimatedObject* object);
  void RemoveAnimatedObject(CPAnimatedObject* object);
  // Advances every animated object's play to the game time.
  void Update();
  // The kernel task that calls Update once a pass (the shell adds it); owned
  // by the manager.
  CPTask* GetUpdateTask() const { return m_updateTask; }

 private:
  static CPAnimationManager* s_instance;

  std::unordered_map<std::string, CPAnimation*> m_animations;
  // Everything this manager made, deleted with it.
  std::vector<CPAnimation*> m_owned;
  std::vector<CPAnimatedObject*> m_animatedObjects;
  bool m_updating = false;
  CPTask* m_updateTask = nullptr;
};

inline CPAnimationManager* GetAnimationManager() {
  return CPAnimationManager::Instance();
}
