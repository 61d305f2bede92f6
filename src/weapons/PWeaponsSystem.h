// The weapons system: the kernel task that owns every shot of the game. At its
// start it reads the prototypes of "Data\weapons.dat" (one a line, built by the
// kind factory of PShotKinds.h and checked field by field), and it hands out
// live shots by prototype name: a finished shot of that prototype from its
// pool (the most recently finished first), or else a clone of the prototype.
// Once a pass it advances every live shot in launch order, submits those that
// go on for drawing and returns those that finished to their pools. Shots
// launched during that walk get their first update in the same walk.
//
// Ownership: the system owns the prototypes, the pooled and the live shots,
// the lightning cracks the scripts start and the shots' launch sounds, and
// deletes them all when it is deleted (the shell does that before the audio
// manager, the renderer and the material manager go). A pool grows to the
// most shots of its prototype alive at once and keeps them, so that once it
// holds finished shots launching allocates nothing; it keeps at most
// kMaxPooledShots, past which a finished shot is deleted at the end of the
// kernel pass. ClearShots deletes the shots it abandons (and
// with them any body they own), so that levels stopped with shots in flight
// leave nothing behind; the pools keep what they held.
//
// Bad input: a weapons.dat line that does not fit is skipped with the file
// and line in the log; prototypes that launch themselves, directly or
// through their impact and secondary shots, are refused with a log line, and
// so are those one launch of which may cause more than kMaxShotsPerLaunch
// shots in all. At most kMaxLiveShots shots fly at once: a launch past that
// is refused, with a log line (the first at once, then counted once a
// second). Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Sound/NSound.h"
#include "engine/PCountedLogLine.h"
#include "engine/PSmartPtr.h"
#include "engine/PTask.h"
#include "platform/Math3D.h"
#include "weapons/PShot.h"

class CPLightningShot;

class CPWeaponsSystem : public CPTask {
 public:
  // The place the shell gives the task: after the scripts and the computer
  // cars, before the physics world.
  static constexpr int32_t kPriority = 390;
  // Lightning cracks kept at once; starting one more deletes the oldest.
  static constexpr size_t kMaxLightnings = 64;
  // The shots one launch may cause, itself, its impact and secondary shots
  // and theirs included: the demo's widest, a mine, causes nine.
  static constexpr uint64_t kMaxShotsPerLaunch = 256;
  // Shots in flight at once: five times the busiest benchmark frame.
  static constexpr size_t kMaxLiveShots = 1024;
  // Finished shots a pool keeps for the next launches of its prototype: as
  // many as may fly at once, so that only extra lines of a name past that
  // are ever let go.
  static constexpr size_t kMaxPooledShots = kMaxLiveShots;

  // Priority 5000, empty pools; becomes the instance GetWeaponsSystem answers.
  CPWeaponsSystem();
  // Deletes every shot and launch sound it holds.
  ~CPWeaponsSystem() override;
  CPWeaponsSystem(const CPWeaponsSystem&) = delete;
  CPWeaponsSystem& operator=(const CPWeaponsSystem&) = delete;

  static CPWeaponsSystem* Instance() { return s_instance; }

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPWeaponsSystem"; }
  int32_t GetTaskType() const override { return TASK_LEVEL; }

  // Reads "Data\weapons.dat" (the first time) and starts the task; false, and
  // no prototype, when the file cannot be read.
  bool Start() override;
  // Advances the live shots (see above).
  void Update() override;

  // Builds the prototypes of a weapons file held in memory (`fileName` names
  // it in log lines), behind any read before.
  void LoadPrototypes(const void* data, size_t size, const std::string& fileName);
  // A new prototype of the kind for the name, its parameters taken from the
  // text; empty, with the reason in `why`, for a kind word that is not known
  // or parameters the kind refuses. The values it took other than written
  // are appended to `notes`. A prototype made of a kind that answers a kind
  // name counts "kindname.<name>" among the play's events.
  CPSmartPtr<CPShot> CreatePrototype(const std::string& name, const std::string& kind,
                                     const std::string& paramText, std::string* why,
                                     std::vector<std::string>* notes);

  // Launches a shot of the prototype and appends it to the live list; a name
  // that has no prototype launches nothing. True when a shot was launched.
  bool CreateShot(const std::string& name, const PVector3& position, const PVector3& direction,
                  float value, CPSmartPtr<CPGameObject> owner, int32_t extra);
  // Abandons every live shot and lightning crack: they do not return to their
  // pools and are deleted at the end of the kernel pass.
  void ClearShots();
  // Ends every live shot where it is (CPShot::Recall) and hands it to its
  // prototype's pool, as a shot that finished goes: the next launches of its
  // name allocate nothing. Lightning cracks are not pooled: they go as in
  // ClearShots.
  void RecallShots();

  // Takes over a lightning crack that a script started (it is never pooled).
  void KeepLightning(CPLightningShot* lightning);
  // A crack that has ended goes at the end of the kernel pass.
  void DropLightning(CPLightningShot* lightning);

  // The launch sound of a file of "Data\Sounds", one per file and mode, made
  // on first use; empty without audio or when the file cannot be read.
  CPSmartPtr<CNSound> GetShotSound(const std::string& file, bool is3D);

  // What tests and benchmarks look at.
  const std::vector<CPSmartPtr<CPShot>>& GetLiveShots() const { return m_live; }
  // The pool of a name: the prototype first (null when its kind is not
  // built), then the finished shots; null when no line defined the name.
  const std::vector<CPSmartPtr<CPShot>>* FindPool(const std::string& name) const;
  size_t GetLightningCount() const { return m_lightnings.size(); }
  // The lightning cracks, the oldest first.
  const std::list<CPSmartPtr<CPLightningShot>>& GetLightnings() const { return m_lightnings; }

 private:
  struct PrototypeSource {
    int lineNumber = 0;
    std::string fileName;
  };

  void RefuseSelfLaunching();
  void RefuseWideFanOut();
  // Deletes the prototypes and shots of the names and forgets them.
  void Refuse(const std::vector<std::string>& names);
  void DeleteShot(CPSmartPtr<CPShot>& shot);
  // Hands a finished shot to its prototype's pool, or deletes it
  // at the end of the kernel pass when the pool is full; empties `shot`.
  void Retire(CPSmartPtr<CPShot>& shot);
  // Deletes the lightning cracks at the end of the kernel pass.
  void DeleteLightnings();

  static CPWeaponsSystem* s_instance;

  bool m_loaded = false;
  // The live shots in launch order, side by side so that the walk reads
  // them in turn; it keeps its room, so a burst of hundreds of shots a frame
  // allocates nothing. During the walk the finished shots leave empty slots
  // behind the shot it updates, closed as it goes.
  std::vector<CPSmartPtr<CPShot>> m_live;
  // The shots in flight, empty slots left out: what the launch bound counts.
  size_t m_liveCount = 0;
  std::unordered_map<std::string, std::vector<CPSmartPtr<CPShot>>> m_pools{100};
  // Where each name was first defined, for the log.
  std::unordered_map<std::string, PrototypeSource> m_sources;
  std::list<CPSmartPtr<CPLightningShot>> m_lightnings;
  std::map<std::pair<std::string, bool>, CPSmartPtr<CNSound>> m_sounds;
  CPCountedLogLine m_refusedLaunches;
};

inline CPWeaponsSystem* GetWeaponsSystem() {
  return CPWeaponsSystem::Instance();
}

// The weapons system's launch sound of a file (see GetShotSound); empty
// without a weapons system.
CPSmartPtr<CNSound> GetShotSound(const std::string& file, bool is3D);
