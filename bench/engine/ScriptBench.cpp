// The cost of the script host per frame, each figure beside a reference
// measured in the same kernel pass:
// - 50 scripts each taking one command of two parameters, against the same
//   handler code run by bare lua_resume calls from C outside the host, first
//   on plain functions that deliver each command as the host must (sent by
//   the script's name into its own queue, its parameter text split at the
//   commas when asked for: "handled/delivered", the fair figure), then on
//   stubs that hand every script one constant command and deliver nothing
//   ("handled/stubbed"), and against fifty bare lua_resume calls of
//   coroutines that only yield;
// - 50 idle scripts (only "Update") against fifty bare lua_resume calls
//   ("idle/bare"), and against fifty lua_resume calls bounded as a host must
//   bound a slice: a count hook that reads the clock, the clock read when the
//   slice starts, and the yielded value read to know whether to resume the
//   coroutine again ("idle/bounded").
// Run with --benchmark_repetitions=5 and read the medians of the ratios.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CommandHandlerScript.h"
#include "engine/PKernel.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "support/TempDir.h"

namespace {

constexpr int kScripts = 50;

const char kIdle[] = "while true do Update() end";

// The stubs: every script's first SetNextCommand of a pass answers true, the
// second false (scripts run one after another), and the command is constant.
bool g_stubPending = false;

int StubSetNextCommand(lua_State* L) {
  g_stubPending = !g_stubPending;
  lua_pushboolean(L, g_stubPending);
  return 1;
}

int StubGetCurrentCommand(lua_State* L) {
  lua_pushlstring(L, "mouse_move", 10);
  return 1;
}

int StubGetCurrentParams(lua_State* L) {
  lua_pushlstring(L, "320", 3);
  lua_pushlstring(L, "240", 3);
  return 2;
}

const luaL_Reg kStubs[] = {{"SetNextCommand", StubSetNextCommand},
                           {"GetCurrentCommand", StubGetCurrentCommand},
                           {"GetCurrentParams", StubGetCurrentParams},
                           {nullptr, nullptr}};

int BareYield(lua_State* L) {
  lua_pushnumber(L, 7);
  return lua_yield(L, 1);
}

// The bounded resumes' slice: when it started, and how long it may run.
timespec g_sliceStart{};
constexpr time_t kSliceSeconds = 1;

// Looks at the clock every so many instructions, as a host must to stop a
// slice that runs too long; these slices never do.
void BoundHook(lua_State* L, lua_Debug*) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  if (now.tv_sec - g_sliceStart.tv_sec > kSliceSeconds) {
    luaL_error(L, "slice too long");
  }
}

// Read on the steady clock, not the thread's processor time like the other
// benchmarks: reading that is a system call of about 2 us on a virtual
// machine, as long as a span of fifty bare resumes, which would add the
// same to every span and bring each ratio towards 1.
using Clock = std::chrono::steady_clock;

// Stamps the time when the kernel reaches it; the last one of a pass adds
// the spans between the stamps to the totals.
class Stamp : public CPTask {
 public:
  Stamp(int priority, std::vector<Clock::time_point>& stamps, size_t index)
      : m_stamps(stamps), m_index(index) {
    SetPriority(priority);
  }
  void Update() override { m_stamps[m_index] = Clock::now(); }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "Stamp"; }

 private:
  std::vector<Clock::time_point>& m_stamps;
  size_t m_index;
};

// The reference's own delivery of a script's commands: a plain queue of
// command and parameter text, and the command being handled.
struct PlainInbox {
  std::deque<std::pair<std::string, std::string>> queue;
  std::pair<std::string, std::string> current;
};

PlainInbox& InboxOf(lua_State* L) {
  return *static_cast<PlainInbox*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int PlainSetNextCommand(lua_State* L) {
  PlainInbox& inbox = InboxOf(L);
  const bool next = !inbox.queue.empty();
  if (next) {
    inbox.current = std::move(inbox.queue.front());
    inbox.queue.pop_front();
  }
  lua_pushboolean(L, next);
  return 1;
}

int PlainGetCurrentCommand(lua_State* L) {
  const std::string& command = InboxOf(L).current.first;
  lua_pushlstring(L, command.data(), command.size());
  return 1;
}

int PlainGetCurrentParams(lua_State* L) {
  const std::string& params = InboxOf(L).current.second;
  int count = 0;
  for (size_t start = 0;; ++count) {
    const size_t comma = params.find(',', start);
    const size_t end = comma == std::string::npos ? params.size() : comma;
    lua_pushlstring(L, params.data() + start, end - start);
    if (comma == std::string::npos) {
      return count + 1;
    }
    start = comma + 1;
  }
}

// A task calling fifty bare lua_resume on coroutines of the given code, each
// in a state of its own as every script has; "Update" yields, and the stubs,
// when given, stand for the engine's functions. With inboxes, the stubs of
// coroutine i are closures over inboxes[i]. Bounded, each slice is bounded
// as a host must (see BoundHook), and a coroutine that yields anything but 7
// is not resumed again.
class BareResumes : public CPTask {
 public:
  BareResumes(int priority, const char* code, const luaL_Reg* stubs = nullptr,
              PlainInbox* inboxes = nullptr, bool bounded = false)
      : m_bounded(bounded) {
    SetPriority(priority);
    for (int i = 0; i < kScripts; ++i) {
      lua_State* state = luaL_newstate();
      luaL_openlibs(state);
      if (bounded) {
        lua_sethook(state, BoundHook, LUA_MASKCOUNT, 10000);
      }
      lua_register(state, "Update", BareYield);
      for (const luaL_Reg* stub = stubs; stub && stub->name; ++stub) {
        if (inboxes) {
          lua_pushlightuserdata(state, &inboxes[i]);
        }
        lua_pushcclosure(state, stub->func, inboxes ? 1 : 0);
        lua_setglobal(state, stub->name);
      }
      lua_State* thread = lua_newthread(state);
      luaL_ref(state, LUA_REGISTRYINDEX);
      luaL_loadstring(thread, code);
      m_states.push_back(state);
      m_threads.push_back(thread);
    }
    m_going.assign(m_threads.size(), true);
  }
  ~BareResumes() override {
    for (lua_State* state : m_states) {
      lua_close(state);
    }
  }
  void Update() override {
    if (m_bounded) {
      UpdateBounded();
      return;
    }
    for (lua_State* thread : m_threads) {
      lua_resume(thread, 0);
      lua_settop(thread, 0);
    }
  }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "BareResumes"; }

 private:
  void UpdateBounded() {
    for (size_t i = 0; i < m_threads.size(); ++i) {
      if (!m_going[i]) {
        continue;
      }
      lua_State* thread = m_threads[i];
      clock_gettime(CLOCK_MONOTONIC_COARSE, &g_sliceStart);
      const int status = lua_resume(thread, 0);
      m_going[i] = status == LUA_YIELD && lua_tonumber(thread, 1) == 7;
      lua_settop(thread, 0);
    }
  }

  bool m_bounded;
  // Bounded: the coroutines that gave back the value to go on with.
  std::vector<bool> m_going;
  std::vector<lua_State*> m_states;
  std::vector<lua_State*> m_threads;
};

const luaL_Reg kPlain[] = {{"SetNextCommand", PlainSetNextCommand},
                           {"GetCurrentCommand", PlainGetCurrentCommand},
                           {"GetCurrentParams", PlainGetCurrentParams},
                           {nullptr, nullptr}};

// The inboxes of the plain delivery, made before the coroutines that use them.
struct PlainInboxes {
  explicit PlainInboxes(const std::vector<std::string>& names) : inboxes(names.size()) {
    for (size_t i = 0; i < names.size(); ++i) {
      byName.emplace(names[i], &inboxes[i]);
    }
  }
  std::vector<PlainInbox> inboxes;
  std::unordered_map<std::string, PlainInbox*> byName;
};

// Fifty coroutines of the handler script on the plain delivery: each pass
// sends every one its command by name, then resumes them in turn.
class PlainDelivery : private PlainInboxes, public BareResumes {
 public:
  PlainDelivery(int priority, const std::vector<std::string>& names)
      : PlainInboxes(names),
        BareResumes(priority, kCommandHandlerScript, kPlain, inboxes.data()),
        m_names(names) {}
  void Update() override {
    for (const std::string& name : m_names) {
      byName.find(name)->second->queue.emplace_back("mouse_move", "320,240");
    }
    BareResumes::Update();
  }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "PlainDelivery"; }

 private:
  std::vector<std::string> m_names;
};

// Sends each handler script its command, and ends the loop when the benchmark
// has run enough passes.
class Driver : public CPTask {
 public:
  Driver(int priority, benchmark::State& state, std::vector<std::string> names)
      : m_state(state), m_names(std::move(names)) {
    SetPriority(priority);
  }
  void Update() override {
    if (!m_state.KeepRunning()) {
      GetKernel()->KillAllTasks();
      return;
    }
    for (const std::string& name : m_names) {
      GetScriptManager()->SendCommandToScript(name, "mouse_move", "320,240");
    }
  }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "Driver"; }

 private:
  benchmark::State& m_state;
  std::vector<std::string> m_names;
};

// One kernel pass: stamp, send and 50 handler scripts, stamp, 50 handlers on
// stubs resumed from C, stamp, 50 bare resumes, stamp, 50 idle scripts, stamp,
// 50 handlers on the plain delivery, stamp, 50 bounded resumes, stamp.
void KernelPassWithFiftyScripts(benchmark::State& state) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < kScripts; ++i) {
    const std::string name = "s" + std::to_string(i);
    list += name + " t_level all\n";
    TempDir::WriteFile("Data/Scripts/" + name + ".lua", kCommandHandlerScript);
  }
  TempDir::WriteFile("Data/Scripts/list.dat", list);
  CPKernel kernel;
  CPScriptManager manager;
  manager.LoadList();
  std::vector<std::string> names;
  std::vector<CPSmartPtr<CPLuaScript>> handlers;
  for (int i = 0; i < kScripts; ++i) {
    names.push_back("s" + std::to_string(i));
    handlers.push_back(manager.GetScript(names.back()));
    handlers.back()->SetPriority(20);
  }
  // The scripts made here outlive every holder of them.
  std::vector<std::unique_ptr<CPLuaScript>> owned;
  std::vector<CPSmartPtr<CPLuaScript>> idle;
  for (int i = 0; i < kScripts; ++i) {
    owned.push_back(std::make_unique<CPLuaScript>());
    owned.back()->LoadText("idle" + std::to_string(i), kIdle, sizeof(kIdle) - 1);
    owned.back()->SetPriority(80);
    idle.push_back(owned.back().get());
  }

  std::vector<Clock::time_point> stamps(7);
  Stamp s0(1, stamps, 0), s1(30, stamps, 1), s2(50, stamps, 2), s3(70, stamps, 3),
      s4(90, stamps, 4), s5(95, stamps, 5), s6(98, stamps, 6);
  Driver driver(10, state, names);
  BareResumes stubbed(40, kCommandHandlerScript, kStubs);
  BareResumes bare(60, kIdle);
  PlainDelivery delivered(92, names);
  BareResumes bounded(96, kIdle, nullptr, nullptr, true);
  double handled = 0, stubs = 0, bares = 0, idles = 0, deliveries = 0, bounds = 0;
  int passes = -1;  // the first pass warms up
  // Adds up the spans after the last stamp of each pass.
  class Totals : public CPTask {
   public:
    Totals(std::vector<Clock::time_point>& t, double* sums[6], int& passes)
        : m_t(t), m_passes(passes) {
      SetPriority(100);
      std::copy(sums, sums + 6, m_sums);
    }
    void Update() override {
      if (++m_passes <= 0) {
        return;
      }
      for (int i = 0; i < 6; ++i) {
        *m_sums[i] += std::chrono::duration<double, std::micro>(m_t[i + 1] - m_t[i]).count();
      }
    }
    int32_t GetTaskType() const override { return TASK_SYSTEM; }
    uint32_t GetSize() const override { return sizeof(*this); }
    const char* GetClassName() const override { return "Totals"; }

   private:
    std::vector<Clock::time_point>& m_t;
    double* m_sums[6];
    int& m_passes;
  };
  double* sums[6] = {&handled, &stubs, &bares, &idles, &deliveries, &bounds};
  Totals totals(stamps, sums, passes);
  for (CPTask* task :
       std::initializer_list<CPTask*>{&s0, &s1, &s2, &s3, &s4, &s5, &driver, &stubbed, &bare,
                                      &delivered, &bounded, &s6, &totals}) {
    kernel.AddTask(task);
  }
  for (const auto& list : {handlers, idle}) {
    for (const auto& script : list) {
      kernel.AddTask(script);
    }
  }
  kernel.Run();
  if (passes > 0) {
    state.counters["handled_us"] = handled / passes;
    state.counters["stubbed_us"] = stubs / passes;
    state.counters["delivered_us"] = deliveries / passes;
    state.counters["bare_us"] = bares / passes;
    state.counters["idle_us"] = idles / passes;
    state.counters["handled/delivered"] = handled / deliveries;
    state.counters["handled/stubbed"] = handled / stubs;
    state.counters["handled/bare"] = handled / bares;
    state.counters["idle/bare"] = idles / bares;
    state.counters["bounded_us"] = bounds / passes;
    state.counters["idle/bounded"] = idles / bounds;
  }
}
BENCHMARK(KernelPassWithFiftyScripts);

void SendCommandToGroupOfTen(benchmark::State& state) {
  constexpr int kGroup = 10;
  constexpr int kDrainEvery = 256;
  TempDir dir;
  std::string list;
  for (int i = 0; i < kGroup; ++i) {
    const std::string name = "s" + std::to_string(i);
    list += name + " t_level all\n";
    TempDir::WriteFile("Data/Scripts/" + name + ".lua", kCommandHandlerScript);
  }
  TempDir::WriteFile("Data/Scripts/list.dat", list);
  CPKernel kernel;
  CPScriptManager manager;
  manager.LoadList();
  std::vector<CPSmartPtr<CPLuaScript>> scripts;
  for (int i = 0; i < kGroup; ++i) {
    scripts.push_back(manager.GetScript("s" + std::to_string(i)));
    kernel.AddTask(scripts.back());
  }
  int sent = 0;
  for (auto _ : state) {
    manager.SendCommandToGroup("all", "key_action", "fire,1");
    if (++sent == kDrainEvery) {
      // Nobody consumes the commands here: empty the queues now and then.
      state.PauseTiming();
      for (const auto& script : scripts) {
        while (script->NextCommand()) {
        }
      }
      sent = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SendCommandToGroupOfTen);

}  // namespace
