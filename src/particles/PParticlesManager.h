// The particle manager: the one place where particles live. A kernel task
// (priority 9000, after the game tasks and before the renderer) that reads the
// four particle tables when it starts and from then on takes every spawn
// request, advances each particle type that has live particles once per frame
// and submits it to the renderer's render block, clears everything when a
// level stops, and hands out copies of the flame systems.
//
// Lines of the tables that do not make sense (missing or non-numeric fields,
// atlas sides outside 1..256, lifetimes and intervals of 0 or less, unknown
// render kinds, broken keyframes or more than kMaxKeyframes of them) are
// skipped with a log line naming the file and the line. The manager owns its
// types, descriptions and flame prototypes. Main thread only.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/PTask.h"
#include "particles/PEmitterDesc.h"
#include "particles/PParticleEmitInfo.h"
#include "particles/PParticleSystem.h"
#include "particles/PParticleType.h"

class CPParticlesManager : public CPTask {
 public:
  static constexpr int32_t kPriority = 9000;
  // Render kinds of the type tables: the material's order number is the kind
  // plus 22 (particles) or 20 (spots), which keeps them among the scene's
  // layers, below the far camera's layer 120.
  static constexpr int kMaxRenderKind = 97;
  // Keyframes of one type: a particle's colour and size over its life need a
  // handful.
  static constexpr size_t kMaxKeyframes = 256;

  CPParticlesManager();
  ~CPParticlesManager() override;

  static CPParticlesManager* Instance() { return s_instance; }

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPParticlesManager"; }

  // Reads "Data\particles.dat", "Data\spots.dat", "Data\particlesystems.dat"
  // and "Data\flames.dat" in that order; false at once (logged) when one
  // cannot be read, keeping what the tables before it made. Then the base rule.
  bool Start() override;
  // Advances every active type and submits those still active to the render
  // block; types that lost their last particle leave the active list.
  void Update() override;
  int32_t GetTaskType() const override { return TASK_LEVEL; }

  // Spawns one particle; the caller keeps its request. A request for a name no
  // table defined is dropped, as is every request while the manager is not
  // started (nothing would ever advance or end the particle), and every
  // request for a type that holds its draw limit of live particles (logged
  // once per type).
  void AddParticle(const CPParticleEmitInfo& request);
  // The same for the request's type as FindType answered it, for a burst of
  // one type that looks its name up once; false when the particle was
  // dropped, as every later request of that type is until the particles
  // update, are cleared or the manager starts.
  bool AddParticle(CPParticleType* type, const CPParticleEmitInfo& request);
  // Clears every type and empties the active list. Safe from a particle
  // callback during the update.
  void ClearAll();
  // A clone of the flame system of that line of the flame table (the caller
  // owns it); empty for an index outside the table.
  CPSmartPtr<CPParticleSystem> GetFlame(int32_t index) const;
  // The stored description (systems normalise its direction in place), or null.
  CPEmitterDesc* FindEmitter(const std::string& name);

  // The table readers, over a whole file's bytes; `fileName` names the file in
  // the log lines.
  void ReadTypeTable(const void* data, size_t size, const char* fileName, bool spots);
  void ReadEmitterTable(const void* data, size_t size, const char* fileName);
  void ReadFlameTable(const void* data, size_t size, const char* fileName);

  CPParticleType* FindType(const std::string& name) const;
  size_t GetTypeCount() const { return m_types.size(); }
  size_t GetEmitterCount() const { return m_emitters.size(); }
  size_t GetFlameCount() const { return m_flames.size(); }
  const std::list<CPSmartPtr<CPParticleType>>& GetActiveTypes() const { return m_activeTypes; }
  // Live particles of every type.
  size_t GetParticleCount() const;

 private:
  bool ReadTable(const char* fileName, int table);
  // Logs, once per type, that it is full; out of the spawn's way.
  [[gnu::cold, gnu::noinline]] void ReportFull(const std::string& typeName, int drawLimit);
  // The follow-up copy, callback and object of a request that has one of them.
  [[gnu::noinline]] static std::unique_ptr<CPParticleLinks> MakeLinks(
      const CPParticleEmitInfo& request);

  static CPParticlesManager* s_instance;

  std::vector<std::unique_ptr<CPParticleSystem>> m_flames;
  std::unordered_map<std::string, std::unique_ptr<CPParticleType>> m_types;
  std::list<CPSmartPtr<CPParticleType>> m_activeTypes;
  std::unordered_map<std::string, CPEmitterDesc> m_emitters;
  // Types whose full list was logged.
  std::unordered_set<std::string> m_fullTypes;
  // The entry the update's walk stands on; a ClearAll during the walk empties
  // the list around it.
  std::list<CPSmartPtr<CPParticleType>>::iterator m_visit;
  bool m_walking = false;
};

inline CPParticlesManager* GetParticlesManager() {
  return CPParticlesManager::Instance();
}
