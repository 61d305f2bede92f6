// A particle type: one line of the particle table. It holds the live particles
// spawned into it, moves, grows and ages them each frame, spawns their
// follow-ups, and is itself a render object: when the renderer fills its
// buffers it writes one camera-facing quad (four vertices, six indices) per
// live particle, optionally animated through a texture atlas or stretched
// along the motion, so all particles of a type are one batch of its material.
//
// Nothing is drawn while there is no main camera. A type never writes more
// particles in one fill than one buffer pair can take (the draw limit); the
// manager spawns no more than that many into it, so only particles added
// before the limit shrank wait for a later frame. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Render/PRenderObject.h"
#include "particles/PParticleBlockAllocator.h"
#include "particles/PParticleEmitInfo.h"

// Colour (fractions 0 to 1) and half size at one point of a particle's life.
struct CPParticleKeyframe {
  float alpha = 0;
  float red = 0;
  float green = 0;
  float blue = 0;
  float size = 0;
};

// What few particles carry: a follow-up, a callback and its object. Kept
// apart from the particle so that every particle, which the update and the
// fill both walk, stays small.
struct CPParticleLinks {
  // Spawned once the particle has lived half its lifetime.
  std::unique_ptr<CPParticleEmitInfo> followUp;
  CPParticleCallback callback = nullptr;
  // Read as null once its owner deleted it; the callback then stops.
  CPSmartPtr<CPObject> object;
};

// A live particle, held by value in its type's list.
struct CPParticle {
  CPParticle() = default;
  // Copies every field, with a reference to the object and a deep copy of the
  // follow-up chain (no callback or object in the copied links).
  CPParticle(const CPParticle& other);
  CPParticle(CPParticle&& other) noexcept;
  // The particle a request describes: age 0, its size the start size.
  CPParticle(const CPParticleEmitInfo& request, std::unique_ptr<CPParticleLinks> newLinks)
      : position(request.position),
        velocity(request.velocity),
        acceleration(request.acceleration),
        growthRate(request.growthRate),
        size(request.startSize),
        lifetime(request.lifetime),
        fade(request.fade),
        stretch(request.stretch),
        links(std::move(newLinks)) {}
  CPParticle& operator=(const CPParticle&) = delete;
  // Takes the other's object reference over, as the move constructor does.
  CPParticle& operator=(CPParticle&& other) noexcept;
  ~CPParticle();

  // The object, or null when there is none or its owner deleted it.
  CPObject* GetObject() const { return links ? links->object.Get() : nullptr; }

  PVector3 position;
  // Where the particle was at the last fill with a positive frame time.
  PVector3 previousPosition;
  // Units per second; for spots the rotation angles.
  PVector3 velocity;
  PVector3 acceleration;
  float growthRate = 0;
  // Half edge length.
  float size = 0;
  float age = 0;
  float lifetime = 0;
  // Atlas cells per second (cells / lifetime), set when added.
  float atlasRate = 0;
  bool fade = false;
  bool stretch = false;
  // For stretch particles: the last velocity with no component 0.
  PVector3 lastMovingVelocity;
  // Null while the particle has no follow-up, callback or object.
  std::unique_ptr<CPParticleLinks> links;
};
// Five particles to each 512-byte block of the list below, not four.
static_assert(sizeof(CPParticle) <= 96);

// A type's particles in the order they were added. Stored in blocks rather
// than one node each: the walks read them in order, and a list's node-by-node
// chase missed the cache on nearly every particle of a busy frame. Appending
// keeps references to the others valid (a callback holds its particle while
// it spawns more).
using CPParticleList = std::deque<CPParticle, CPParticleBlockAllocator<CPParticle>>;

class CPParticleType : public CPRenderObject {
 public:
  // Particles of one type drawn at most in one fill: what one pair of the
  // default ring can address with 16-bit indices.
  static constexpr int kDefaultDrawLimit = (0x10000 - 1) / 4;

  CPParticleType();
  ~CPParticleType() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPRenderObject"; }

  bool IsStatic() const override { return false; }
  void SetStatic(bool) override {}
  // Four vertices and six indices per drawn particle; none without a main
  // camera.
  int GetVertexCount() override { return 4 * DrawnCount(); }
  int GetIndexCount() override { return 6 * DrawnCount(); }
  void Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool once) override;
  void FillIndices(uint16_t*, int, uint16_t*, uint16_t*) override {}

  // Advances every particle by the frame time; clears the active flag when
  // none is left.
  virtual void Update();
  // Stores the particle (its previous position set to its position, its atlas
  // rate to cells / lifetime) at the end of the list; sets the active flag.
  void Add(CPParticle particle);
  // The same for the particle a request describes (age 0, its size the start
  // size) with those links (null for none), built in place: a burst adds
  // many, and a particle passed by value is copied on every step.
  void Add(const CPParticleEmitInfo& request, std::unique_ptr<CPParticleLinks> links);
  // The same without links, as nearly every particle is added.
  void Add(const CPParticleEmitInfo& request);
  // Destroys every particle and clears the active flag. Safe from a callback
  // during this type's own update.
  virtual void Clear();

  // Colour (ARGB, each channel trunc(value x 255), values clamped to 0..1)
  // and half size at a fraction t of the life. A t that is not a number counts
  // as the end of the life. Without keyframes: opaque white, size unchanged.
  void EvaluateKeyframes(float t, uint32_t* color, float* size) const;

  // Columns and rows of the atlas (each at least 1); one by one is no atlas.
  void SetAtlas(int columns, int rows);
  // Appends keyframes; an empty list leaves the type without keyframes.
  void SetKeyframes(const std::vector<CPParticleKeyframe>& keyframes);
  void SetTableFields(int32_t sixth, bool seventh) {
    m_sixthField = sixth;
    m_seventhField = seventh;
  }
  // The most particles one fill writes (at least 1).
  void SetDrawLimit(int limit) { m_drawLimit = limit < 1 ? 1 : limit; }
  int GetDrawLimit() const { return m_drawLimit; }

  bool IsActive() const { return m_active; }
  bool HasAtlas() const { return m_atlas; }
  bool HasKeyframes() const { return m_hasKeyframes; }
  int GetCells() const { return m_cells; }
  int GetAtlasColumns() const { return m_atlasColumns; }
  int GetAtlasRows() const { return m_atlasRows; }
  const std::vector<float>& GetCellU() const { return m_cellU; }
  const std::vector<float>& GetCellV() const { return m_cellV; }
  float GetCellWidth() const { return m_cellWidth; }
  float GetCellHeight() const { return m_cellHeight; }
  const std::vector<CPParticleKeyframe>& GetKeyframes() const { return m_keyframes; }
  int32_t GetSixthField() const { return m_sixthField; }
  bool GetSeventhField() const { return m_seventhField; }
  // Not during this type's own update, which compacts the list as it goes.
  CPParticleList& GetParticles() { return m_particles; }
  // Live particles; during this type's update, those not yet removed.
  size_t GetParticleCount() const { return m_updating ? CountDuringUpdate() : m_particles.size(); }

 protected:
  // The atlas cell shown at an age (0 when the product is not usable).
  int CellAt(const CPParticle& particle) const;
  // GetParticleCount while the update walks the list; the common case is inline.
  size_t CountDuringUpdate() const;
  // Particles the next fill writes.
  int DrawnCount() const;
  // Finishes a particle just stored at the end of the list: its previous
  // position and atlas rate, and the active flag.
  virtual void Stored(CPParticle& particle);

  bool m_active = false;
  CPParticleList m_particles;

 private:
  // Set while Update walks the list, moving each kept particle down to
  // m_kept: a Clear then drops what was kept and what is not yet reached,
  // all but the particle being visited, which Update removes itself.
  bool m_updating = false;
  bool m_clearedInUpdate = false;
  size_t m_visiting = 0;
  size_t m_kept = 0;
  // Particles before this index and after the visited one were cleared.
  size_t m_clearedEnd = 0;
  std::vector<CPParticleKeyframe> m_keyframes;
  // Per span between keyframes: its start as a fraction of the life, and
  // the second keyframe minus the first.
  std::vector<float> m_spanStarts;
  std::vector<CPParticleKeyframe> m_spanSteps;
  bool m_atlas = false;
  int32_t m_atlasRows = 1;
  int32_t m_atlasColumns = 1;
  int32_t m_sixthField = 1;
  std::vector<float> m_cellU;
  std::vector<float> m_cellV;
  int32_t m_cells = 1;
  float m_cellWidth = 1;
  float m_cellHeight = 1;
  bool m_seventhField = false;
  bool m_hasKeyframes = false;
  int m_drawLimit = kDefaultDrawLimit;
};
