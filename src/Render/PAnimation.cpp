/*
 * Loads vertex animations from a file reader and keeps them in a manager that also drives every
 * live animated object. Load checks each count against the bytes left before allocating, reads
 * each frame's vertices and indices, stamps the diffuse colour and builds a bounding box; only a
 * fully read block replaces the frames. The CPAnimation constructor and destructor file and unfile
 * animations by name in the manager, which owns those it makes in GetAnimation. Update, run from
 * the manager's task, calls Advance on each registered object and tolerates removals during the
 * walk.
 */
#include "Render/PAnimation.h"

#include <algorithm>

#include "Render/PAnimatedObject.h"
#include "engine/PObjUpdater.h"
#include "engine/files/PFileReader.h"

// Set by a manager's constructor and cleared only by the destructor of that same manager; a second
// manager replaces it.
CPAnimationManager* CPAnimationManager::s_instance = nullptr;

namespace {

// Gives 0 rather than a wrapped value when the position lies past the size.
uint32_t Remaining(const CPFileReader& reader) {
  return reader.GetSize() - std::min(reader.GetSize(), reader.GetPosition());
}

// A count read from the block that fits the bytes left at `recordSize` each.
bool Fits(const CPFileReader& reader, int32_t count, uint32_t recordSize) {
  // The product is formed in 64 bits so a huge count cannot wrap to a small one; a count of 10
  // with recordSize 8 needs 80 bytes left.
  return !reader.HasError() && count >= 0 && uint64_t(count) * recordSize <= Remaining(reader);
}

bool ReadFrame(CPFileReader& reader, CPAnimationFrame& frame) {
  const int32_t vertexCount = reader.ReadInt();
  // The count is checked before resize, so a bad count never allocates.
  if (!Fits(reader, vertexCount, sizeof(CPVertex)) || vertexCount > 65536) {
    return false;
  }
  frame.vertices.resize(size_t(vertexCount));
  reader.Read(frame.vertices.data(), uint32_t(vertexCount) * sizeof(CPVertex));
  if (!std::all_of(frame.vertices.begin(), frame.vertices.end(), IsVertexInRange)) {
    return false;
  }
  const int32_t indexCount = reader.ReadInt();
  if (!Fits(reader, indexCount, sizeof(uint16_t)) || indexCount % 3 != 0) {
    return false;
  }
  frame.indices.resize(size_t(indexCount));
  reader.Read(frame.indices.data(), uint32_t(indexCount) * sizeof(uint16_t));
  // Indices are checked against this frame's own vertex count: in a 7-vertex frame, index 7 fails.
  return std::all_of(frame.indices.begin(), frame.indices.end(),
                     [&](uint16_t index) { return index < vertexCount; });
}

}  // namespace

CPAnimation::CPAnimation(const std::string& name) : m_name(name) {
  if (CPAnimationManager* manager = GetAnimationManager()) {
    manager->Register(this);
  }
}

CPAnimation::~CPAnimation() {
  if (CPAnimationManager* manager = GetAnimationManager()) {
    manager->Unregister(this);
  }
}

bool CPAnimation::Load(CPFileReader& reader, uint32_t vertexColor) {
  const int32_t frameCount = reader.ReadInt();
  const float frameTime = reader.ReadFloat();
  // Every frame holds at least its two counts.
  if (!Fits(reader, frameCount, 8)) {
    return false;
  }
  // Frames are read into a local vector, so a failure at any frame leaves m_frames as it was.
  std::vector<CPAnimationFrame> frames(static_cast<size_t>(frameCount));
  PVector3 min(5000000, 5000000, 5000000);
  PVector3 max(-500000, -5000000, -500000);
  for (int32_t k = 0; k < frameCount; ++k) {
    CPAnimationFrame& frame = frames[size_t(k)];
    frame.number = k;
    if (!ReadFrame(reader, frame)) {
      return false;
    }
    for (CPVertex& vertex : frame.vertices) {
      // The colour passed in replaces the diffuse read from the file on every vertex.
      vertex.diffuse = vertexColor;
      min = Vec3Minimize(min, PVector3(vertex.x, vertex.y, vertex.z));
      max = Vec3Maximize(max, PVector3(vertex.x, vertex.y, vertex.z));
    }
  }
  m_frames = std::move(frames);
  m_frameCount = frameCount;
  // A frame time that is no positive finite number leaves the animation on
  // frame 0.
  m_frameDuration = frameTime > 0 && frameTime < 1e30f ? frameTime * kFrameTimeUnit : 0;
  // A duration of 0 gives a total of 0, which PositionAt reads as frame 0 at all times.
  m_totalDuration = float(frameCount) * m_frameDuration;
  // The box is built from a centre and half extents: min (-1, 0, 2) and max (3, 4, 2) give centre
  // (1, 2, 2) and half size (2, 2, 0).
  m_box = CPBoundingBox((min + max) * 0.5f, (max - min) * 0.5f);
  return true;
}

CPAnimationManager::CPAnimationManager()
    : m_updateTask(new CPObjUpdater([this] { Update(); }, TASK_SYSTEM)) {
  s_instance = this;
}

CPAnimationManager::~CPAnimationManager() {
  // The kernel may still list the task; it skips a deleted one.
  m_updateTask->Stop();
  delete m_updateTask;
  // The list is moved out first because each delete runs ~CPAnimation, whose Unregister erases
  // from m_owned; walking m_owned directly would change it under the loop.
  const std::vector<CPAnimation*> owned = std::move(m_owned);
  m_owned.clear();
  for (CPAnimation* animation : owned) {
    delete animation;
  }
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

CPSmartPtr<CPAnimation> CPAnimationManager::GetAnimation(const std::string& name,
                                                         CPFileReader& reader,
                                                         uint32_t vertexColor) {
  // An existing animation of that name is reloaded in place, so every holder sees the new frames;
  // one made outside this method is not added to m_owned.
  CPAnimation* animation = FindAnimation(name);
  if (!animation) {
    animation = new CPAnimation(name);
    m_owned.push_back(animation);
  }
  // On failure a newly made animation stays filed and owned but empty, and a later request reloads
  // that same object.
  if (!animation->Load(reader, vertexColor)) {
    return {};
  }
  return animation;
}

CPAnimation* CPAnimationManager::FindAnimation(const std::string& name) const {
  const auto found = m_animations.find(name);
  return found != m_animations.end() ? found->second : nullptr;
}

void CPAnimationManager::Register(CPAnimation* animation) {
  // A later animation of the same name takes over the entry; the earlier one stays alive but can
  // no longer be found.
  m_animations[animation->GetName()] = animation;
}

void CPAnimationManager::Unregister(CPAnimation* animation) {
  const auto found = m_animations.find(animation->GetName());
  // Only an entry that points at this object is erased, so destroying a displaced duplicate leaves
  // the newer one filed.
  if (found != m_animations.end() && found->second == animation) {
    m_animations.erase(found);
  }
  std::erase(m_owned, animation);
}

void CPAnimationManager::AddAnimatedObject(CPAnimatedObject* object) {
  m_animatedObjects.push_back(object);
}

void CPAnimationManager::RemoveAnimatedObject(CPAnimatedObject* object) {
  const auto found = std::find(m_animatedObjects.begin(), m_animatedObjects.end(), object);
  if (found == m_animatedObjects.end()) {
    return;
  }
  // During an update the entry is only cleared, so the walk keeps its place.
  if (m_updating) {
    *found = nullptr;
  } else {
    *found = m_animatedObjects.back();
    m_animatedObjects.pop_back();
  }
}

void CPAnimationManager::Update() {
  m_updating = true;
  // Objects made during the walk (a listener loading a model) wait for the
  // next pass.
  const size_t count = m_animatedObjects.size();
  // The loop indexes rather than iterating, because Advance can add objects and the push_back may
  // reallocate the vector.
  for (size_t i = 0; i < count; ++i) {
    if (CPAnimatedObject* object = m_animatedObjects[i]) {
      object->Advance();
    }
  }
  m_updating = false;
  // Drops the entries that RemoveAnimatedObject nulled during the walk.
  std::erase(m_animatedObjects, nullptr);
}
