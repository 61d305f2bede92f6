/*
 * Plays one of an object's named vertex animations against the global game time and, as a
 * renderable, writes the frame for that time. Play records a start time, speed, loop limit, report
 * frame and listener. Advance, run each pass by the animation manager, gets the play's position
 * from PositionAt, counts passes, stops at the limit, and sends stop and report events to the
 * listener's script and to the owner node. GetVertexCount, GetIndexCount and Fill each find the
 * drawn frame again through DrawnFrameRecord. Fill places vertices by the owner's world matrix and
 * reverses triangles when that matrix mirrors.
 */
#include "Render/PAnimatedObject.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Render/PRenderNode.h"
#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "engine/script/PScriptOwner.h"
#include "platform/MathLanes.h"

// Registering lets the manager's Update call Advance on this object; with no manager yet, the
// manager never advances it, so its play neither counts passes nor stops.
CPAnimatedObject::CPAnimatedObject(CPRenderNode* owner) : m_owner(owner) {
  if (CPAnimationManager* manager = GetAnimationManager()) {
    manager->AddAnimatedObject(this);
  }
}

// If this runs during the manager's Update, as when a listener's event destroys the object, the
// manager only nulls the entry, so its walk keeps its place.
CPAnimatedObject::~CPAnimatedObject() {
  if (CPAnimationManager* manager = GetAnimationManager()) {
    manager->RemoveAnimatedObject(this);
  }
}

void CPAnimatedObject::AddAnimation(const std::string& name,
                                    const CPSmartPtr<CPAnimation>& animation) {
  m_animations[name] = animation;
  // No Play is started here: the first animation runs from m_startTime (0 on a new object) at
  // m_speed with the current loop limit until Play is called.
  if (!m_currentAnimation) {
    m_currentAnimation = animation;
    m_stopped = false;
  }
}

CPAnimation* CPAnimatedObject::FindAnimation(const std::string& name) const {
  const auto found = m_animations.find(name);
  return found != m_animations.end() ? found->second.Get() : nullptr;
}

void CPAnimatedObject::Play(const std::string& name, float speed, int32_t loopLimit,
                            int32_t reportFrame, const CPSmartPtr<CPObject>& listener,
                            float startOffset) {
  // An unknown name leaves the current play, including its listener, untouched.
  CPAnimation* animation = FindAnimation(name);
  if (!animation) {
    return;
  }
  m_currentName = name;
  m_currentAnimation = animation;
  // A positive offset delays frame 0: with an offset of 2, PositionAt keeps frame 0 for the next 2
  // seconds of game time; a negative one starts partway in.
  m_startTime = g_GameTime + double(startOffset);
  m_loopCount = 0;
  m_loopLimit = loopLimit;
  // -1 means no report yet in this pass; m_shownFrame set to -1 below means Advance has not run
  // since this Play.
  m_reportedFrame = -1;
  m_reportFrame = reportFrame;
  m_speed = speed;
  m_shownFrame = -1;
  m_listener = listener;
  m_stopped = false;
  // Animators are reset only while they are on, at every Play.
  if (m_animatorsOn) {
    for (const auto& anim : m_texAnims) {
      anim->Reset();
    }
  }
}

CPAnimatedObject::Position CPAnimatedObject::PositionAt(double gameTime) const {
  Position position;
  const CPAnimation* animation = m_currentAnimation.Get();
  if (!animation || animation->GetFrames().empty()) {
    return position;
  }
  const int32_t frameCount = int32_t(animation->GetFrames().size());
  const double total = animation->GetTotalDuration();
  double t = (gameTime - m_startTime) * double(m_speed);
  // Before the start, backwards, or no number: frame 0 of the first pass.
  if (!(t > 0) || !(total > 0)) {
    position.frame = 0;
    return position;
  }
  // The passes completed are the whole totals in t; a time exactly at the end
  // of a pass still belongs to that pass (it shows its last frame).
  double passes = std::floor(t / total);
  // Capping keeps the int64 conversion and the later int32 loop count in range for very long plays
  // or very short totals.
  if (passes >= double(std::numeric_limits<int32_t>::max())) {
    passes = double(std::numeric_limits<int32_t>::max());
  }
  t -= passes * total;
  // Example: 10 frames of 0.1 s (total 1.0), speed 2, start 5.0. At game time 6.3, t = 2.6, passes
  // = 2, t = 0.6, k = 6, frame 6. At 6.0, t = 2.0 gives passes 2 and t 0, so this moves it back to
  // pass 1 with t = 1.0, and k = 10 clamps to frame 9.
  if (t <= 0 && passes > 0) {
    passes -= 1;
    t += total;
  }
  position.passes = int64_t(passes);
  // Past the limit, PositionAt already gives the stop frame, so drawing between the limit time and
  // the next Advance shows the frame Advance will freeze on.
  if (m_loopLimit > 0 && position.passes >= m_loopLimit) {
    position.frame = StopFrame();
    return position;
  }
  const double k = t / double(animation->GetFrameDuration());
  // The first test catches both the last frame and any k beyond it; max with 0 guards the lower
  // end.
  position.frame = k >= double(frameCount - 1) ? frameCount - 1 : std::max(0, int32_t(k));
  return position;
}

// With 5 frames the play stops on frame 3 and with 1 frame on frame 0; with no animation or no
// frames it returns -1, which DrawnFrameRecord treats as nothing to draw.
int32_t CPAnimatedObject::StopFrame() const {
  // The second-to-last frame; a single frame is its own.
  const CPAnimation* animation = m_currentAnimation.Get();
  const int32_t frameCount = animation ? int32_t(animation->GetFrames().size()) : 0;
  return frameCount >= 2 ? frameCount - 2 : frameCount - 1;
}

void CPAnimatedObject::Advance() {
  const CPAnimation* animation = m_currentAnimation.Get();
  if (m_stopped || !animation || animation->GetFrames().empty()) {
    return;
  }
  const Position position = PositionAt(g_GameTime);
  // Crossing a pass boundary reopens the report for the new pass; if several passes went by
  // between calls, the count jumps and the report can fire only once.
  if (position.passes > m_loopCount) {
    m_reportedFrame = -1;
    m_loopCount = int32_t(std::min<int64_t>(position.passes, std::numeric_limits<int32_t>::max()));
    if (m_loopLimit > 0 && m_loopCount >= m_loopLimit) {
      // m_stopped makes GetDrawnFrame return m_shownFrame and later Advance calls return at once
      // until Play runs again.
      m_stopped = true;
      m_shownFrame = StopFrame();
      // Cleared first: a listener may start the next play from the event.
      m_currentName.clear();
      Notify("animation_stopped");
      if (m_owner) {
        m_owner->OnAnimationStopped();
      }
      return;
    }
  }
  m_shownFrame = position.frame;
  // With reportFrame 4 and Advance seeing frames 2, 5 and 7, the report fires at 5, because the
  // test is >= and skipped frames still qualify.
  if (m_reportFrame >= 0 && m_reportedFrame == -1 && position.frame >= m_reportFrame) {
    m_reportedFrame = position.frame;
    Notify("animation_report");
    if (m_owner) {
      m_owner->OnAnimationReport();
    }
  }
}

// The command goes to the listener itself when it is a Lua script, otherwise to the script of a
// listener that owns one; the parameter is the listener's handle as a string. With no listener or
// no script manager, nothing is sent.
void CPAnimatedObject::Notify(const char* command) {
  CPObject* listener = m_listener.Get();
  CPScriptManager* scripts = GetScriptManager();
  if (!listener || !scripts) {
    return;
  }
  CPSmartPtr<CPLuaScript> script = dynamic_cast<CPLuaScript*>(listener);
  if (!script) {
    if (auto* owner = dynamic_cast<IPScriptOwner*>(listener)) {
      script = owner->GetScript();
    }
  }
  scripts->SendCommandToObject(script, command, HandleToString(GetObjectHandle(listener)));
}

int32_t CPAnimatedObject::GetDrawnFrame() const {
  if (m_stopped) {
    return m_shownFrame;
  }
  return PositionAt(g_GameTime).frame;
}

// Returning null without an owner keeps Fill away from the owner's matrix and makes both counts 0,
// so an owner-less object submits nothing.
const CPAnimationFrame* CPAnimatedObject::DrawnFrameRecord() const {
  const CPAnimation* animation = m_currentAnimation.Get();
  if (!m_owner || !animation) {
    return nullptr;
  }
  const int32_t frame = GetDrawnFrame();
  if (frame < 0 || size_t(frame) >= animation->GetFrames().size()) {
    return nullptr;
  }
  return &animation->GetFrames()[size_t(frame)];
}

int CPAnimatedObject::GetVertexCount() {
  const CPAnimationFrame* frame = DrawnFrameRecord();
  return frame ? int(frame->vertices.size()) : 0;
}

int CPAnimatedObject::GetIndexCount() {
  const CPAnimationFrame* frame = DrawnFrameRecord();
  return frame ? int(frame->indices.size()) : 0;
}

// The buffers must hold the counts that GetVertexCount and GetIndexCount gave for the same frame;
// the last parameter is unused.
void CPAnimatedObject::Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool) {
  const CPAnimationFrame* frame = DrawnFrameRecord();
  if (!frame) {
    return;
  }
  const PMatrix& world = m_owner->GetWorldMatrix();
  const int count = int(frame->vertices.size());
  // As Vec3TransformCoord and Vec3TransformNormal place them: each lane sums
  // x, y, z and w times the matrix's rows in that order, four lanes at once.
  const PLanes r0 = RowOf(world, 0), r1 = RowOf(world, 1), r2 = RowOf(world, 2);
  const PLanes r3 = RowOf(world, 3);
  for (int i = 0; i < count; ++i) {
    const CPVertex& in = frame->vertices[size_t(i)];
    // w = 1 lets the translation row move positions, and w = 0 keeps only the upper 3x3 for
    // normals; DividedByW then divides the position by its w.
    const PLanes position = in.x * r0 + in.y * r1 + in.z * r2 + 1.0f * r3;
    const PLanes normal = in.nx * r0 + in.ny * r1 + in.nz * r2 + 0.0f * r3;
    const PLanes placed = DividedByW(position);
    // The rows of the written vertex: the position and the normal's x; the
    // normal's y and z with the colours as they are; the coordinates as they
    // are.
    PLanes colours;
    std::memcpy(&colours, reinterpret_cast<const char*>(&in) + 16, sizeof(colours));
    const PLanes row0 = __builtin_shufflevector(placed, normal, 0, 1, 2, 4);
    // Lanes 2 and 3 of colours (bytes 24 to 31 of the source vertex) fill the last two lanes of
    // the second row.
    const PLanes row1 = __builtin_shufflevector(normal, colours, 1, 2, 6, 7);
    char* out = reinterpret_cast<char*>(&vertices[i]);
    std::memcpy(out, &row0, sizeof(row0));
    std::memcpy(out + 16, &row1, sizeof(row1));
    std::memcpy(out + 32, reinterpret_cast<const char*>(&in) + 32, 16);
  }
  if (m_animatorsOn) {
    for (const auto& anim : m_texAnims) {
      // Each animator works in place on the already placed vertices, in the order they were added.
      anim->Apply(vertices, vertices, count);
    }
  }
  const auto& m = world.m;
  // Only the sign is used: a negative 3x3 determinant, as with x scaled by -1, mirrors the mesh,
  // so each triangle keeps its first index and swaps the other two to keep its facing.
  const float determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                            m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  const std::vector<uint16_t>& source = frame->indices;
  const bool mirrored = determinant < 0;
  // The condition walks whole triangles only; Load accepts only index counts that are a multiple
  // of three.
  for (size_t i = 0; i + 2 < source.size(); i += 3) {
    indices[i] = uint16_t(source[i] + base);
    indices[i + 1] = uint16_t(source[mirrored ? i + 2 : i + 1] + base);
    indices[i + 2] = uint16_t(source[mirrored ? i + 1 : i + 2] + base);
  }
}

void CPAnimatedObject::AddTexAnim(CPTexAnim* anim) {
  if (anim) {
    // Adding any animator turns them on; only CopyFrom from a source with them off turns them off.
    m_texAnims.emplace_back(anim);
    m_animatorsOn = true;
  }
}

// Names already here but missing in the source stay; the animations are shared, while each
// animator is cloned, so the copy has its own animator state.
void CPAnimatedObject::CopyFrom(const CPAnimatedObject& source) {
  for (const auto& [name, animation] : source.m_animations) {
    m_animations[name] = animation;
  }
  m_currentAnimation = source.m_currentAnimation;
  m_startTime = source.m_startTime;
  m_loopLimit = source.m_loopLimit;
  m_loopCount = source.m_loopCount;
  m_reportedFrame = source.m_reportedFrame;
  m_reportFrame = source.m_reportFrame;
  m_speed = source.m_speed;
  m_listener = source.m_listener;
  m_shownFrame = source.m_shownFrame;
  m_stopped = source.m_stopped;
  m_currentName = source.m_currentName;
  m_material = source.m_material;
  m_animatorsOn = source.m_animatorsOn;
  m_texAnims.clear();
  for (const auto& anim : source.m_texAnims) {
    m_texAnims.emplace_back(anim->Clone());
  }
}
