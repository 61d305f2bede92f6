// The cost of the script host per frame: a kernel pass in which 50 scripts each
// take one command and call "Update", and one command sent to a group of 10.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/PKernel.h"
#include "engine/PLuaScript.h"
#include "engine/PScriptManager.h"
#include "support/TempDir.h"

namespace {

const char kHandler[] = R"lua(
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local x, y = GetCurrentParams(globalObject)
  end
  Update()
end
)lua";

// Writes a list of `count` handler scripts "s0", "s1", ... in the group "all".
void WriteScripts(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    const std::string name = "s" + std::to_string(i);
    list += name + " t_level all\n";
    TempDir::WriteFile("Data/Scripts/" + name + ".lua", kHandler);
  }
  TempDir::WriteFile("Data/Scripts/list.dat", list);
}

// Runs first in every pass: sends each script its command, and ends the loop
// when the benchmark has run enough passes.
class Driver : public CPTask {
 public:
  Driver(benchmark::State& state, std::vector<std::string> names)
      : m_state(state), m_names(std::move(names)) {
    SetPriority(1);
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

void KernelPassWithFiftyScripts(benchmark::State& state) {
  constexpr int kScripts = 50;
  TempDir dir;
  WriteScripts(kScripts);
  CPKernel kernel;
  CPScriptManager manager;
  manager.LoadList();
  std::vector<std::string> names;
  for (int i = 0; i < kScripts; ++i) {
    names.push_back("s" + std::to_string(i));
    auto script = manager.GetScript(names.back());
    script->SetPriority(200);
    kernel.AddTask(script);
  }
  Driver driver(state, names);
  kernel.AddTask(&driver);
  kernel.Run();
}
BENCHMARK(KernelPassWithFiftyScripts);

void SendCommandToGroupOfTen(benchmark::State& state) {
  constexpr int kScripts = 10;
  constexpr int kDrainEvery = 256;
  TempDir dir;
  WriteScripts(kScripts);
  CPKernel kernel;
  CPScriptManager manager;
  manager.LoadList();
  std::vector<CPSmartPtr<CPLuaScript>> scripts;
  for (int i = 0; i < kScripts; ++i) {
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
