/*
 * Reads the shot prototypes of the weapons data file once, files them in per-name pools, and then
 * drops every name that launches itself or whose single launch could cause more than
 * kMaxShotsPerLaunch shots. CreateShot reuses a finished shot from a pool, or clones the prototype
 * when none is pooled, then launches it and appends it to the live list. Each pass, Update walks
 * that list in order, keeps the survivors and passes finished shots to Retire, which puts them
 * back in their pools. The pools, the live list and m_liveCount are shared by these paths, and
 * m_liveCount must match the shots in flight because it alone enforces the launch bound. Lightning
 * cracks and launch sounds are held in their own containers.
 */
#include "weapons/PWeaponsSystem.h"

#include <algorithm>

#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Sound/NAudio.h"
#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/PLog.h"
#include "engine/files/PFileReader.h"
#include "weapons/PLightningShot.h"
#include "weapons/PShotKinds.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsFile.h"

// Set by the constructor; the destructor clears it only while it still points at that system, so a
// newer system stays the answer.
CPWeaponsSystem* CPWeaponsSystem::s_instance = nullptr;

namespace {

constexpr const char* kWeaponsFile = "Data\\weapons.dat";
// The most names a single refusal report spells out; the rest are only counted in one summary
// line.
constexpr size_t kNamedRingMembers = 8;

// Names that lie on a cycle of the launch graph (a name that launches
// itself, directly or through others), by Tarjan's strongly connected
// components, walked with an explicit stack so that a long chain of names
// cannot exhaust the call stack.
std::vector<std::vector<size_t>> Cycles(const std::vector<std::vector<size_t>>& edges) {
  const size_t count = edges.size();
  // index is the order in which a node was first reached, and low is the smallest index reachable
  // from it through nodes still on the stack.
  constexpr size_t kUnseen = SIZE_MAX;
  std::vector<size_t> index(count, kUnseen);
  std::vector<size_t> low(count, 0);
  std::vector<bool> onStack(count, false);
  std::vector<size_t> stack;
  std::vector<std::vector<size_t>> cycles;
  size_t next = 0;
  // Each frame: a node and how many of its edges have been followed.
  std::vector<std::pair<size_t, size_t>> walk;
  for (size_t root = 0; root < count; ++root) {
    if (index[root] != kUnseen) {
      continue;
    }
    walk.push_back({root, 0});
    while (!walk.empty()) {
      // node and edge refer into walk, so they must not be read after the push at 55 may grow it;
      // the continue rebinds them.
      auto& [node, edge] = walk.back();
      // A node is seen with edge 0 only on its first visit, because following an edge increments
      // edge and finishing a node pops it.
      if (edge == 0) {
        index[node] = low[node] = next++;
        stack.push_back(node);
        onStack[node] = true;
      }
      if (edge < edges[node].size()) {
        const size_t to = edges[node][edge++];
        if (index[to] == kUnseen) {
          walk.push_back({to, 0});
        } else if (onStack[to]) {
          // Only nodes still on the stack count; a node already taken into a finished component
          // belongs to another component.
          low[node] = std::min(low[node], index[to]);
        }
        continue;
      }
      const size_t done = node;
      walk.pop_back();
      if (!walk.empty()) {
        // The finished child passes its low up to its parent, which is now the frame on top.
        low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      }
      // A node whose low is still its own index is the root of its component; every other node
      // stays on the stack for its root to collect.
      if (low[done] != index[done]) {
        continue;
      }
      std::vector<size_t> component;
      size_t member;
      do {
        member = stack.back();
        stack.pop_back();
        onStack[member] = false;
        component.push_back(member);
      } while (member != done);
      // A one-node component is a cycle only if the node launches itself: A→A gives {A}, while A→B
      // alone gives nothing.
      const bool selfLoop =
          std::find(edges[done].begin(), edges[done].end(), done) != edges[done].end();
      if (component.size() > 1 || selfLoop) {
        cycles.push_back(std::move(component));
      }
    }
  }
  return cycles;
}

// The prototypes' names and which names each prototype launches (a name
// without a line launches nothing), by number.
struct LaunchGraph {
  // Pointers to the pools' keys, valid only while no name is erased; both Refuse callers copy the
  // names before erasing.
  std::vector<const std::string*> names;
  // Per name, per prototype, the numbers of the names it launches, each as
  // often as it is launched.
  std::vector<std::vector<std::vector<size_t>>> launches;
};

LaunchGraph MakeLaunchGraph(
    const std::unordered_map<std::string, std::vector<CPSmartPtr<CPShot>>>& pools) {
  LaunchGraph graph;
  std::unordered_map<std::string, size_t> numbers;
  for (const auto& [name, pool] : pools) {
    // Numbers follow the map's iteration order, not the file's, so the log order has to be
    // restored by sorting.
    numbers.emplace(name, graph.names.size());
    graph.names.push_back(&name);
  }
  for (const std::string* name : graph.names) {
    std::vector<std::vector<size_t>>& prototypes = graph.launches.emplace_back();
    for (const auto& shot : pools.at(*name)) {
      std::vector<size_t>& launched = prototypes.emplace_back();
      for (const std::string& target : shot->GetLaunchedShotNames()) {
        // A launched name that has no pool, whether unknown or already refused, adds no edge and
        // counts nothing.
        if (const auto found = numbers.find(target); found != numbers.end()) {
          launched.push_back(found->second);
        }
      }
    }
  }
  return graph;
}

// Counts past this read as this: far past any bound, never overflowing.
constexpr uint64_t kCountCap = 1000000000;

// The shots one launch of each name may cause, itself included, on a launch
// graph without cycles: for each name the largest over its prototypes, each
// one and, per launched name (as often as it is named), that name's count.
// Walked with an explicit stack, as the cycle search is.
std::vector<uint64_t> LaunchTotals(const std::vector<std::vector<std::vector<size_t>>>& launches) {
  const size_t count = launches.size();
  enum : uint8_t { kUnseen, kOpen, kDone };
  std::vector<uint8_t> state(count, kUnseen);
  std::vector<uint64_t> totals(count, 0);
  std::vector<size_t> stack;
  // A root that is already done is pushed anyway and popped straight away at 147.
  for (size_t root = 0; root < count; ++root) {
    stack.push_back(root);
    while (!stack.empty()) {
      const size_t node = stack.back();
      // On first sight the node stays on the stack and its unseen children go above it, so it
      // comes back after them. This relies on the graph having no cycles: a child that is still
      // open would never be finished.
      if (state[node] == kUnseen) {
        state[node] = kOpen;
        for (const std::vector<size_t>& prototype : launches[node]) {
          for (const size_t to : prototype) {
            // A name reached twice before it is visited is pushed twice; whichever copy comes
            // second is popped as done.
            if (state[to] == kUnseen) {
              stack.push_back(to);
            }
          }
        }
        continue;
      }
      stack.pop_back();
      if (state[node] == kDone) {
        continue;
      }
      // Every name this one launches lies above it on the stack: done.
      for (const std::vector<size_t>& prototype : launches[node]) {
        // A prototype launching X (total 3) twice and Y (total 1) counts 1+3+3+1 = 8, and its name
        // takes the largest such count over its prototypes.
        uint64_t total = 1;
        for (const size_t to : prototype) {
          total = std::min(kCountCap, total + totals[to]);
        }
        totals[node] = std::max(totals[node], total);
      }
      state[node] = kDone;
    }
  }
  return totals;
}

}  // namespace

// Returns an empty sound when no weapons system exists, so callers need no check of their own.
CPSmartPtr<CNSound> GetShotSound(const std::string& file, bool is3D) {
  CPWeaponsSystem* system = GetWeaponsSystem();
  return system ? system->GetShotSound(file, is3D) : CPSmartPtr<CNSound>();
}

CPWeaponsSystem::CPWeaponsSystem()
    : m_refusedLaunches("Weapons: " + std::to_string(kMaxLiveShots) +
                        " shots are in flight, the most at once; launches refused: ") {
  s_instance = this;
}

// Deletes at once rather than at the end of the pass: the live shots first, then the pooled ones
// and prototypes, then the cracks and sounds.
CPWeaponsSystem::~CPWeaponsSystem() {
  for (auto& shot : m_live) {
    DeleteShot(shot);
  }
  m_live.clear();
  for (auto& [name, pool] : m_pools) {
    for (auto& shot : pool) {
      DeleteShot(shot);
    }
  }
  m_pools.clear();
  for (auto& lightning : m_lightnings) {
    CPLightningShot* live = lightning.Get();
    lightning = nullptr;
    delete live;
  }
  m_lightnings.clear();
  for (auto& [key, sound] : m_sounds) {
    CNSound* live = sound.Get();
    sound = nullptr;
    delete live;
  }
  m_sounds.clear();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

// Empties the pointer before deleting the shot, so the slot never holds a deleted object.
void CPWeaponsSystem::DeleteShot(CPSmartPtr<CPShot>& shot) {
  CPShot* live = shot.Get();
  shot = nullptr;
  delete live;
}

bool CPWeaponsSystem::Start() {
  if (IsStarted()) {
    return false;
  }
  // m_loaded makes a restarted task keep its pools rather than load the file again; after a failed
  // read it stays false, so the next Start tries again.
  if (!m_loaded) {
    CPFileReader file(kWeaponsFile, false);
    if (file.Load() < 0) {
      CPLog::Instance().Write(0, "%s cannot be read: no weapon fires and no shot flies\n",
                              kWeaponsFile);
      return false;
    }
    LoadPrototypes(file.GetData(), file.GetSize(), kWeaponsFile);
    m_loaded = true;
  }
  return CPTask::Start();
}

CPSmartPtr<CPShot> CPWeaponsSystem::CreatePrototype(const std::string& name,
                                                    const std::string& kind,
                                                    const std::string& paramText, std::string* why,
                                                    std::vector<std::string>* notes) {
  const CPShotKind* entry = FindShotKind(kind);
  if (!entry) {
    *why = "unknown kind word \"" + kind + "\"";
    return {};
  }
  const std::vector<std::string> params = SplitShotParams(paramText);
  CPShotParamReader reader(params);
  CPSmartPtr<CPShot> shot = entry->make(name);
  shot->SetKindWord(kind);
  shot->SetParams(reader);
  // Notes are passed on even when the parameters fail, so the caller logs them before the skip
  // line.
  notes->insert(notes->end(), reader.GetNotes().begin(), reader.GetNotes().end());
  if (!reader.IsGood()) {
    *why = reader.GetError();
    // A prototype the reader rejected is deleted here, and the caller gets an empty pointer with
    // the reason in why.
    DeleteShot(shot);
    return {};
  }
  // A kind with an empty kind name is not counted.
  if (const char* kindName = shot->GetKindName(); *kindName) {
    CPEventCounts::Count("kindname", kindName);
  }
  return shot;
}

void CPWeaponsSystem::LoadPrototypes(const void* data, size_t size, const std::string& fileName) {
  for (const CPWeaponsLine& line : ReadWeaponsLines(data, size, fileName)) {
    std::string why;
    std::vector<std::string> notes;
    CPSmartPtr<CPShot> prototype =
        CreatePrototype(line.name, line.kind, line.paramText, &why, &notes);
    for (const std::string& note : notes) {
      CPLog::Instance().Write(0, "%s line %d: \"%s\": %s\n", fileName.c_str(), line.lineNumber,
                              line.name.c_str(), note.c_str());
    }
    if (!prototype) {
      CPLog::Instance().Write(0, "%s line %d skipped: \"%s\": %s\n", fileName.c_str(),
                              line.lineNumber, line.name.c_str(), why.c_str());
      continue;
    }
    // A name given on several lines adds each of its prototypes to the same pool, and emplace
    // keeps the first line as its source.
    m_pools[line.name].push_back(prototype);
    m_sources.emplace(line.name, PrototypeSource{line.lineNumber, fileName});
  }
  // The order matters: cycles are removed first because LaunchTotals needs a graph without them.
  RefuseSelfLaunching();
  RefuseWideFanOut();
}

void CPWeaponsSystem::RefuseSelfLaunching() {
  const LaunchGraph graph = MakeLaunchGraph(m_pools);
  const std::vector<const std::string*>& names = graph.names;
  // Edges from all of a name's prototypes are merged; repeated targets do no harm to the cycle
  // search.
  std::vector<std::vector<size_t>> edges(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    for (const std::vector<size_t>& launched : graph.launches[i]) {
      edges[i].insert(edges[i].end(), launched.begin(), launched.end());
    }
  }
  std::vector<std::string> refused;
  for (const std::vector<size_t>& cycle : Cycles(edges)) {
    // The names of the ring, a few of them when it is long.
    std::string members;
    for (size_t i = 0; i < cycle.size() && i < kNamedRingMembers; ++i) {
      members += (members.empty() ? "\"" : ", \"") + *names[cycle[i]] + "\"";
    }
    if (cycle.size() > kNamedRingMembers) {
      members += " and " + std::to_string(cycle.size() - kNamedRingMembers) + " more";
    }
    for (size_t i = 0; i < cycle.size(); ++i) {
      const std::string& name = *names[cycle[i]];
      refused.push_back(name);
      if (i < kNamedRingMembers) {
        // Every pooled name has a source, since both are set together and Refuse erases both.
        const PrototypeSource& source = m_sources[name];
        CPLog::Instance().Write(0,
                                "%s line %d: \"%s\" refused: it launches itself through its "
                                "impact or secondary shots (%s)\n",
                                source.fileName.c_str(), source.lineNumber, name.c_str(),
                                members.c_str());
      }
    }
    if (cycle.size() > kNamedRingMembers) {
      CPLog::Instance().Write(0, "and %zu more prototypes of that ring refused\n",
                              cycle.size() - kNamedRingMembers);
    }
  }
  // Refusing comes after the logging, because the graph's name pointers must stay valid until the
  // report is written.
  Refuse(refused);
}

void CPWeaponsSystem::RefuseWideFanOut() {
  // The graph is rebuilt because Refuse changed the pools, so launches of names refused as cycles
  // no longer count.
  const LaunchGraph graph = MakeLaunchGraph(m_pools);
  const std::vector<const std::string*>& names = graph.names;
  const std::vector<uint64_t> totals = LaunchTotals(graph.launches);
  std::vector<std::pair<const std::string*, uint64_t>> refused;
  for (size_t i = 0; i < names.size(); ++i) {
    if (totals[i] > kMaxShotsPerLaunch) {
      refused.emplace_back(names[i], totals[i]);
    }
  }
  // In the file's order, so that the log names the same lines every run.
  std::sort(refused.begin(), refused.end(), [this](const auto& a, const auto& b) {
    return m_sources[*a.first].lineNumber < m_sources[*b.first].lineNumber;
  });
  for (size_t i = 0; i < refused.size() && i < kNamedRingMembers; ++i) {
    const auto& [name, total] = refused[i];
    const PrototypeSource& source = m_sources[*name];
    CPLog::Instance().Write(0,
                            "%s line %d: \"%s\" refused: one launch of it may cause %s%llu "
                            "shots, more than %llu\n",
                            source.fileName.c_str(), source.lineNumber, name->c_str(),
                            total >= kCountCap ? "over " : "",
                            static_cast<unsigned long long>(total),
                            static_cast<unsigned long long>(kMaxShotsPerLaunch));
  }
  if (refused.size() > kNamedRingMembers) {
    CPLog::Instance().Write(0, "and %zu more prototypes refused for the shots they may cause\n",
                            refused.size() - kNamedRingMembers);
  }
  std::vector<std::string> refusedNames;
  for (const auto& [name, total] : refused) {
    refusedNames.push_back(*name);
  }
  Refuse(refusedNames);
}

// m_pools[name] may insert an empty pool that the erase removes at once, so a name listed twice is
// harmless.
void CPWeaponsSystem::Refuse(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (auto& shot : m_pools[name]) {
      DeleteShot(shot);
    }
    m_pools.erase(name);
    m_sources.erase(name);
  }
}

bool CPWeaponsSystem::CreateShot(const std::string& name, const PVector3& position,
                                 const PVector3& direction, float value,
                                 CPSmartPtr<CPGameObject> owner, int32_t extra) {
  // Looked up without adding: names from scripts must not grow the map.
  const auto found = m_pools.find(name);
  // A name that was refused or never defined has no pool and launches nothing.
  if (found == m_pools.end() || found->second.empty()) {
    return false;
  }
  // Refused launches are counted here and reported by Flush at the start of the next pass.
  if (m_liveCount >= kMaxLiveShots) {
    m_refusedLaunches.Count();
    return false;
  }
  std::vector<CPSmartPtr<CPShot>>& pool = found->second;
  CPSmartPtr<CPShot> shot;
  // A pool of one holds only the prototype, which is cloned. Otherwise the most recently finished
  // shot is taken, so the prototype at the front is never handed out.
  if (pool.size() == 1) {
    shot = pool.front()->Clone();
  } else {
    shot = std::move(pool.back());
    pool.pop_back();
  }
  if (!shot) {
    return false;
  }
  shot->Launch(position, direction, value, std::move(owner), extra);
  shot->CountEvent("launched");
  // When CreateShot runs during Update, this shot lands behind the walk, which reaches it in the
  // same pass.
  m_live.push_back(std::move(shot));
  ++m_liveCount;
  return true;
}

void CPWeaponsSystem::Update() {
  // Writes out, at most once per pass, the launches refused since the last pass.
  m_refusedLaunches.Flush();
  CPRender* render = GetRender();
  // Without a renderer the shots still update; they are just not submitted for drawing.
  CPSmartPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;
  CPRenderBlock* frame = block.Get();
  // The shots that go on move down over the slots of those that finished.
  // By index: the list holds the shot while it updates, and the shots it
  // launches are appended behind it, which may move the list.
  size_t kept = 0;
  // The size is read again on each turn, so shots appended during the walk are updated too. With
  // slots [A finished, B, C], B moves to slot 0, C to slot 1, and the erase drops the last slot.
  for (size_t i = 0; i < m_live.size(); ++i) {
    // A raw pointer, because the shot's Update may append to m_live and move its smart pointers.
    CPShot* shot = m_live[i].Get();
    if (shot && shot->Update()) {
      if (frame) {
        frame->AddObjectTree(shot);
      }
      if (kept != i) {
        m_live[kept] = std::move(m_live[i]);
      }
      ++kept;
      continue;
    }
    Retire(m_live[i]);
    // A shot deleted behind the system's back leaves its slot dangling.
    m_live[i] = nullptr;
    --m_liveCount;
  }
  // Erasing keeps the vector's capacity, so later bursts reuse the room it already has.
  m_live.erase(m_live.begin() + std::ptrdiff_t(kept), m_live.end());
}

void CPWeaponsSystem::Retire(CPSmartPtr<CPShot>& shot) {
  CPShot* live = shot.Get();
  if (!live) {
    return;
  }
  const auto found = m_pools.find(live->GetPrototypeName());
  // The prototype stays first in its pool, before the finished shots.
  if (found == m_pools.end() || found->second.empty() || found->second.size() > kMaxPooledShots) {
    DeferDelete(live);
    shot = nullptr;
  } else {
    found->second.push_back(std::move(shot));
  }
}

void CPWeaponsSystem::ClearShots() {
  for (auto& shot : m_live) {
    if (CPShot* live = shot.Get()) {
      // Deferred, because a shot may still be in use before the kernel pass ends; the pools are
      // left as they were.
      DeferDelete(live);
    }
    shot = nullptr;
  }
  m_live.clear();
  m_liveCount = 0;
  DeleteLightnings();
}

void CPWeaponsSystem::RecallShots() {
  for (auto& shot : m_live) {
    if (CPShot* live = shot.Get()) {
      // Each shot is recalled before it is retired, so it goes back to its pool the way a finished
      // shot does.
      live->Recall();
    }
    Retire(shot);
    // The slot is emptied whichever branch Retire took.
    shot = nullptr;
  }
  m_live.clear();
  m_liveCount = 0;
  DeleteLightnings();
}

void CPWeaponsSystem::DeleteLightnings() {
  for (auto& lightning : m_lightnings) {
    if (CPLightningShot* live = lightning.Get()) {
      DeferDelete(live);
    }
  }
  m_lightnings.clear();
}

void CPWeaponsSystem::KeepLightning(CPLightningShot* lightning) {
  if (!lightning) {
    return;
  }
  // At kMaxLightnings the oldest crack is dropped first, so the list never grows past the bound.
  if (m_lightnings.size() >= kMaxLightnings) {
    if (CPLightningShot* oldest = m_lightnings.front().Get()) {
      DeferDelete(oldest);
    }
    m_lightnings.pop_front();
  }
  m_lightnings.push_back(lightning);
  lightning->CountEvent("launched");
}

void CPWeaponsSystem::DropLightning(CPLightningShot* lightning) {
  const auto found = std::find(m_lightnings.begin(), m_lightnings.end(), lightning);
  // A crack not held here is ignored, so dropping it twice deletes it only once.
  if (found == m_lightnings.end()) {
    return;
  }
  m_lightnings.erase(found);
  DeferDelete(lightning);
}

CPSmartPtr<CNSound> CPWeaponsSystem::GetShotSound(const std::string& file, bool is3D) {
  std::string key = file;
  // The key is lowercased so that names differing only in case share one sound, while the load
  // uses the name as given.
  ToLower(key);
  CPSmartPtr<CNSound>& sound = m_sounds[{key, is3D}];
  // A failed load leaves an empty entry, so every later call for that key tries to load again.
  if (!sound) {
    CNAudio* audio = GetAudio();
    sound = audio ? audio->LoadSound(file, is3D, true) : CPSmartPtr<CNSound>();
  }
  return sound;
}

const std::vector<CPSmartPtr<CPShot>>* CPWeaponsSystem::FindPool(const std::string& name) const {
  const auto found = m_pools.find(name);
  // Uses find so that looking up a name never inserts it.
  return found == m_pools.end() ? nullptr : &found->second;
}
