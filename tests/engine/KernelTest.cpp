/*
 * Tests the task kernel. It keeps a running list ordered by the priority each task had when
 * inserted, plus a suspended list. Each pass of Run handles one window message and then visits the
 * running tasks in order: it updates live ones, and it stops and drops killed ones. The fixture's
 * tests pin down each rule: adding, removing, suspending, deleting tasks mid-visit, inactive
 * passes, quit and destruction. A random workload then runs the same operations on the kernel and
 * on a plain-list reference, and their logs must match entry for entry.
 */
#include "engine/PKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/PGlobalTimer.h"
#include "engine/PObjUpdater.h"
#include "support/FakeMessagePump.h"

namespace {

// Records each update and each suspend or resume into a shared log, and counts stops. The onUpdate
// hook runs after the update is logged, so tests can act on the kernel from inside a visit.
class RecordingTask : public CPTask {
 public:
  RecordingTask(std::string name, int32_t priority, std::vector<std::string>* log)
      : m_name(std::move(name)), m_log(log) {
    SetPriority(priority);
  }

  void Update() override {
    m_log->push_back(m_name);
    if (onUpdate) {
      onUpdate();
    }
  }
  void Stop() override {
    ++stops;
    // The base Stop still runs, so the task's own started and killed state changes as it would for
    // any task.
    CPTask::Stop();
  }
  void OnSuspend() override { m_log->push_back(m_name + ":suspend"); }
  void OnResume() override { m_log->push_back(m_name + ":resume"); }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "RecordingTask"; }

  std::function<void()> onUpdate;
  int stops = 0;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// The kernel is declared last, so it is destroyed before the pump and the tasks it points to.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_AppActive = true;
    kernel.SetMessagePump(&pump);
  }
  void TearDown() override { g_AppActive = true; }

  // The fixture owns every task it makes. The returned pointer stays valid until teardown or until
  // its slot is reset.
  RecordingTask* Make(const std::string& name, int32_t priority) {
    tasks.push_back(std::make_unique<RecordingTask>(name, priority, &log));
    return tasks.back().get();
  }
  // Runs the loop for a number of passes by killing everything on the last one.
  void RunPasses(int passes) {
    // No other fixture task uses a priority this high, so the stopper runs last in each pass. On
    // pass N it kills everything; the next pass stops every task, which empties the list and ends
    // Run.
    auto* stopper = Make("stopper", 1000000);
    int count = 0;
    stopper->onUpdate = [&] {
      if (++count == passes) {
        kernel.KillAllTasks();
      }
    };
    kernel.AddTask(stopper);
    kernel.Run();
    // The stopper's own entries are removed, so the log shows only the tasks under test.
    std::erase(log, "stopper");
  }

  std::vector<std::string> log;
  std::vector<std::unique_ptr<RecordingTask>> tasks;
  FakeMessagePump pump;
  CPKernel kernel;
};

// Lists priorities, not names, as strings.
std::vector<std::string> Names(const CPKernel::TaskList& list) {
  std::vector<std::string> names;
  for (const auto& task : list) {
    names.push_back(std::to_string(task->GetPriority()));
  }
  return names;
}

}  // namespace

TEST_F(KernelTest, AddTaskOrdersByPriorityKeepingInsertionOrderForTies) {
  auto* a = Make("20a", 20);
  EXPECT_TRUE(kernel.AddTask(a));
  EXPECT_TRUE(kernel.AddTask(Make("10", 10)));
  EXPECT_TRUE(kernel.AddTask(Make("20b", 20)));
  EXPECT_TRUE(kernel.AddTask(Make("12", 12)));
  RunPasses(1);
  // Equal priorities keep their insertion order, so 20a runs before 20b.
  EXPECT_EQ(log, (std::vector<std::string>{"10", "12", "20a", "20b"}));
  EXPECT_EQ(GetKernel(), &kernel);
}

TEST_F(KernelTest, AddTaskRefusesEmptyAndStartedTasks) {
  auto* a = Make("a", 5);
  EXPECT_FALSE(kernel.AddTask(nullptr));
  EXPECT_TRUE(kernel.AddTask(a));
  EXPECT_TRUE(a->IsStarted());
  // Adding a task that is already started is refused and leaves the list as it was.
  EXPECT_FALSE(kernel.AddTask(a));
  EXPECT_EQ(kernel.GetRunningTasks().size(), 1u);
}

TEST_F(KernelTest, RemovedTasksAreForgottenAtOnceEvenDuringAVisit) {
  auto* a = Make("a", 5);
  auto* b = Make("b", 6);
  auto* c = Make("c", 7);
  // a runs first each pass and removes b, so b is dropped before its turn in that same pass.
  a->onUpdate = [this, b] { kernel.RemoveTask(b); };
  kernel.AddTask(a);
  kernel.AddTask(b);
  kernel.AddTask(c);
  kernel.SuspendTask(c);
  kernel.RemoveTask(c);
  EXPECT_TRUE(kernel.GetSuspendedTasks().empty());
  RunPasses(2);
  EXPECT_EQ(log, (std::vector<std::string>{"c:suspend", "a", "a"})) << "b never runs once removed";
  EXPECT_EQ(b->stops, 0) << "removal calls nothing on the task";
}

// A kill set during its own update is acted on at the next pass. a is updated once, then stopped
// once and dropped, while b runs in all three passes.
TEST_F(KernelTest, SelfKillIsRemovedOnTheNextPassWithOneStop) {
  auto* a = Make("a", 5);
  a->onUpdate = [a] { a->SetKill(true); };
  kernel.AddTask(a);
  kernel.AddTask(Make("b", 6));
  RunPasses(3);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b", "b"}));
  EXPECT_EQ(a->stops, 1);
  EXPECT_TRUE(kernel.GetRunningTasks().empty());
}

// The timer has already run this pass when the script stops and re-adds it. It must not run a
// second time in that pass, which the alternating log checks.
TEST_F(KernelTest, TaskStoppedAndAddedAgainInOnePassRunsOncePerPass) {
  auto* timer = Make("timer", 10);
  auto* script = Make("script", 20);
  int pass = 0;
  script->onUpdate = [&] {
    if (++pass == 1) {
      timer->Stop();  // as "StopGlobalTimer" then "StartGlobalTimer" in one slice
      kernel.AddTask(timer);
    }
  };
  kernel.AddTask(timer);
  kernel.AddTask(script);
  RunPasses(3);
  EXPECT_EQ(log,
            (std::vector<std::string>{"timer", "script", "timer", "script", "timer", "script"}));
}

// late, with priority 30, lands behind first and runs in the same pass. early, with priority 5,
// lands ahead of the visit and runs only from the next pass.
TEST_F(KernelTest, TaskInsertedBehindTheCurrentOneRunsInTheSamePass) {
  auto* first = Make("first", 10);
  auto* late = Make("late", 30);
  auto* early = Make("early", 5);
  first->onUpdate = [&] {
    if (!late->IsStarted()) {
      kernel.AddTask(late);
      kernel.AddTask(early);
    }
  };
  kernel.AddTask(first);
  RunPasses(2);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "late", "early", "first", "late"}));
}

// Suspending b from inside a's update takes it out before its turn, and the visit goes on to c.
TEST_F(KernelTest, TaskSuspendingItsSuccessorDuringTheVisitIsSafe) {
  auto* a = Make("a", 1);
  auto* b = Make("b", 2);
  auto* c = Make("c", 3);
  a->onUpdate = [&] { kernel.SuspendTask(b); };
  kernel.AddTask(a);
  kernel.AddTask(b);
  kernel.AddTask(c);
  RunPasses(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b:suspend", "c"}));
}

TEST_F(KernelTest, SuspendAndResume) {
  auto* a = Make("a", 1);
  auto* b = Make("b", 2);
  auto* absent = Make("absent", 3);
  kernel.AddTask(a);
  kernel.AddTask(b);
  // Neither call logs anything, because absent is in neither list.
  kernel.SuspendTask(absent);  // not running: nothing
  kernel.ResumeTask(absent);   // not suspended: nothing
  kernel.SuspendTask(a);
  EXPECT_EQ(Names(kernel.GetRunningTasks()), (std::vector<std::string>{"2"}));
  EXPECT_EQ(kernel.GetSuspendedTasks().size(), 1u);
  kernel.KillAllTasks();  // the suspended task is not killed
  EXPECT_FALSE(a->IsKilled());
  EXPECT_TRUE(a->IsStarted());
  // Only running tasks are marked by KillAllTasks, so b's kill is cleared to keep its state plain
  // for the checks that follow.
  b->SetKill(false);
  kernel.ResumeTask(a);
  EXPECT_EQ(Names(kernel.GetRunningTasks()), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(kernel.GetSuspendedTasks().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"a:suspend", "a:resume"}));
}

// While inactive, each pass waits on and pumps messages but updates no task, and it sets
// g_FrameTime to 0. The third message reactivates the app, after which a runs and ends the loop.
TEST_F(KernelTest, InactivePassesPumpMessagesButRunNoTask) {
  auto* a = Make("a", 1);
  kernel.AddTask(a);
  g_AppActive = false;
  g_FrameTime = 0.5f;
  int handled = 0;
  pump.Post([&] { ++handled; });
  pump.Post([&] {
    ++handled;
    EXPECT_EQ(g_FrameTime, 0.0f);  // the first inactive pass zeroed it
  });
  pump.Post([&] { g_AppActive = true; });
  a->onUpdate = [&] { kernel.KillAllTasks(); };
  kernel.Run();
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));  // only once active again
  EXPECT_GE(pump.waitCalls, 2);
}

TEST_F(KernelTest, OneMessagePerPass) {
  auto* a = Make("a", 1);
  kernel.AddTask(a);
  std::vector<int> passOfMessage;
  int pass = 0;
  a->onUpdate = [&] {
    if (++pass == 3) {
      kernel.KillAllTasks();
    }
  };
  for (int i = 0; i < 3; ++i) {
    pump.Post([&] { passOfMessage.push_back(pass); });
  }
  kernel.Run();
  // Each message is handled before that pass's updates, so the three messages see passes 0, 1 and
  // 2.
  EXPECT_EQ(passOfMessage, (std::vector<int>{0, 1, 2}));
}

TEST_F(KernelTest, EmptyRunningListEndsTheLoopWithoutQuit) {
  EXPECT_EQ(kernel.Run(), 0);
  // With nothing listed, Run pumps once and returns 0.
  EXPECT_EQ(pump.pumpCalls, 1);
}

TEST_F(KernelTest, CloseKillsEveryTaskAndEndsTheLoop) {
  auto* a = Make("a", 1);
  auto* b = Make("b", 2);
  kernel.AddTask(a);
  kernel.AddTask(b);
  // The window's close: kill all tasks, then the quit message.
  pump.Post([&] { kernel.KillAllTasks(); });
  pump.PostQuit();
  EXPECT_EQ(kernel.Run(), 0);
  EXPECT_EQ(a->stops, 1);
  EXPECT_EQ(b->stops, 1);
  EXPECT_TRUE(kernel.GetRunningTasks().empty());
}

TEST_F(KernelTest, QuitWhileInactiveStillEndsTheLoop) {
  auto* a = Make("a", 1);
  kernel.AddTask(a);
  g_AppActive = false;
  pump.Post([&] { kernel.KillAllTasks(); });
  pump.PostQuit();
  EXPECT_EQ(kernel.Run(), 0);
  EXPECT_EQ(a->stops, 1);
  EXPECT_TRUE(kernel.GetRunningTasks().empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(KernelTest, ObjUpdaterCallsItsFunction) {
  int calls = 0;
  CPObjUpdater updater([&] { ++calls; }, 0);
  updater.SetPriority(500);
  kernel.AddTask(&updater);
  RunPasses(4);
  EXPECT_EQ(calls, 4);
  EXPECT_STREQ(updater.GetClassName(), "CPObjUpdater");
  EXPECT_EQ(updater.GetTaskType(), 0);
}

// Destroying a kernel calls Stop on no task, whether the task is running or suspended. Afterwards
// GetKernel gives null, even though the fixture's kernel still exists.
TEST_F(KernelTest, DestructionReleasesWithoutStopping) {
  auto* a = Make("a", 1);
  auto* b = Make("b", 2);
  {
    CPKernel other;
    other.AddTask(a);
    other.AddTask(b);
    other.SuspendTask(b);
  }
  EXPECT_EQ(a->stops, 0);
  EXPECT_EQ(b->stops, 0);
  EXPECT_EQ(a->GetCounter(), 0);
  EXPECT_EQ(GetKernel(), nullptr);
}

TEST_F(KernelTest, ListedTaskKeepsThePlaceOfThePriorityItWasInsertedWith) {
  auto* a = Make("a", 10);
  auto* b = Make("b", 20);
  auto* c = Make("c", 30);
  kernel.AddTask(a);
  kernel.AddTask(b);
  kernel.AddTask(c);
  // Changing priority does not move a listed task. d (15) is placed by the stored priorities 10,
  // 20 and 30, so the order is a, d, b, c. Only re-adding b puts it first.
  b->SetPriority(5);  // takes effect when b is next inserted
  auto* d = Make("d", 15);
  kernel.AddTask(d);
  EXPECT_EQ(kernel.GetRunningTasks(), (CPKernel::TaskList{a, d, b, c}));
  b->Stop();
  kernel.AddTask(b);
  EXPECT_EQ(kernel.GetRunningTasks(), (CPKernel::TaskList{b, a, d, c}));
  RunPasses(1);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "d", "c"}));
}

TEST_F(KernelTest, TaskDeletedWhileListedNeverRunsAndItsEntryGoes) {
  auto* a = Make("a", 1);
  auto doomed = std::make_unique<RecordingTask>("doomed", 2, &log);
  kernel.AddTask(a);
  kernel.AddTask(doomed.get());
  kernel.AddTask(Make("c", 3));
  doomed.reset();
  // Deleting a listed task leaves a null entry in its place. KillAllTasks skips it, and passes
  // drop it without running anything.
  EXPECT_EQ(kernel.GetRunningTasks()[1], nullptr);
  kernel.KillAllTasks();  // skips the deleted task's entry
  for (auto& task : tasks) {
    task->SetKill(false);
  }
  RunPasses(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "a", "c"}));
}

// Deleting tasks the kernel lists, during a pass and between passes, running
// or suspended: the deleted never run and the others keep their order.
TEST_F(KernelTest, TasksDeletedDuringAPassOrWhileSuspendedLeaveTheOthersInOrder) {
  auto* a = Make("a", 1);
  auto* b = Make("b", 2);
  auto* c = Make("c", 3);
  auto* d = Make("d", 4);
  auto* e = Make("e", 5);
  for (auto* task : {a, b, c, d, e}) {
    kernel.AddTask(task);
  }
  // e is suspended and then deleted (tasks[4]), which leaves a null entry in the suspended list.
  kernel.SuspendTask(e);
  // The one before it and one after it (resetting them again changes nothing).
  b->onUpdate = [this] {
    tasks[0].reset();
    tasks[3].reset();
  };
  tasks[4].reset();
  EXPECT_EQ(kernel.GetSuspendedTasks(), (CPKernel::TaskList{nullptr}));
  RunPasses(2);
  EXPECT_EQ(log, (std::vector<std::string>{"e:suspend", "a", "b", "c", "b", "c"}));
}

// A copy of a listed task is listed nowhere, and another kernel adding a task
// takes it from the first: deleting either task afterwards leaves each
// kernel's list to its own.
TEST_F(KernelTest, ACopyIsNotListedAndASecondKernelTakesTheTask) {
  auto* a = Make("a", 1);
  auto* b = Make("b", 2);
  kernel.AddTask(a);
  kernel.AddTask(b);
  // The copy is deleted at once, and the kernel's list still holds only a and b.
  tasks.push_back(std::make_unique<RecordingTask>(*a));
  tasks.back().reset();
  EXPECT_EQ(kernel.GetRunningTasks(), (CPKernel::TaskList{a, b}));
  {
    CPKernel other;
    // Stopping b lets it start again, and adding it to the other kernel takes it off the first
    // kernel's list.
    b->Stop();
    ASSERT_TRUE(other.AddTask(b));
    EXPECT_EQ(kernel.GetRunningTasks(), (CPKernel::TaskList{a}));
    EXPECT_EQ(other.GetRunningTasks(), (CPKernel::TaskList{b}));
  }
  // The other kernel is gone, and b no longer listed anywhere.
  tasks[1].reset();
  EXPECT_EQ(kernel.GetRunningTasks(), (CPKernel::TaskList{a}));
  RunPasses(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

namespace {

// The kernel's rules over plain lists, walked from the front for every
// insertion and search: the reference the kernel's order is held against.
class ReferenceKernel {
 public:
  // A plain-list model of the kernel. Insert walks from the front past every entry of equal or
  // lower stored priority, so ties go behind. AddTask first erases any earlier entry of the task
  // from both lists, so a stopped and re-added task is listed once.
  bool AddTask(CPTask* task) {
    if (!task || !task->Start()) {
      return false;
    }
    EraseRunning(task);
    m_suspended.remove(task);
    Insert(task);
    return true;
  }
  void SuspendTask(CPTask* task) {
    if (std::ranges::find(m_running, task, &Entry::task) == m_running.end()) {
      return;
    }
    task->OnSuspend();
    EraseRunning(task);
    m_suspended.push_back(task);
  }
  void ResumeTask(CPTask* task) {
    if (std::ranges::find(m_suspended, task) == m_suspended.end()) {
      return;
    }
    task->OnResume();
    m_suspended.remove(task);
    Insert(task);
  }
  void RemoveTask(CPTask* task) {
    EraseRunning(task);
    m_suspended.remove(task);
  }
  void KillAllTasks() {
    for (Entry& entry : m_running) {
      entry.task->SetKill(true);
    }
  }
  // Mirrors one message per pass, with no visit once the list is empty. It does not model inactive
  // passes, and the comparison runs with the app active.
  int Run(FakeMessagePump& pump) {
    while (!m_running.empty()) {
      pump.PumpOne();
      if (m_running.empty()) {
        break;
      }
      Visit();
    }
    return 0;
  }

 private:
  struct Entry {
    int32_t priority;
    CPTask* task;
  };

  void Insert(CPTask* task) {
    auto it = m_running.begin();
    while (it != m_running.end() && it->priority <= task->GetPriority()) {
      ++it;
    }
    m_running.insert(it, {task->GetPriority(), task});
  }
  // Erasing the entry under the visit moves m_visit to the next entry and sets m_visitMoved. Visit
  // then does not step again, which would skip that next entry.
  void EraseRunning(CPTask* task) {
    for (auto it = m_running.begin(); it != m_running.end();) {
      if (it->task != task) {
        ++it;
      } else if (m_visiting && it == m_visit) {
        it = m_visit = m_running.erase(it);
        m_visitMoved = true;
      } else {
        it = m_running.erase(it);
      }
    }
  }
  // Tasks inserted behind m_visit are reached in the same pass, because list insertion leaves the
  // iterator valid. A killed task's Stop may already have erased it, and m_visitMoved tells Visit
  // when that happened.
  void Visit() {
    m_visiting = true;
    for (m_visit = m_running.begin(); m_visit != m_running.end();) {
      m_visitMoved = false;
      CPTask* task = m_visit->task;
      if (task->IsKilled()) {
        task->Stop();
        if (!m_visitMoved) {
          EraseRunning(task);
        }
      } else {
        task->Update();
      }
      if (!m_visitMoved) {
        ++m_visit;
      }
    }
    m_visiting = false;
  }

  std::list<Entry> m_running;
  std::list<CPTask*> m_suspended;
  // Meaningful only while m_visiting is true.
  std::list<Entry>::iterator m_visit;
  bool m_visiting = false;
  bool m_visitMoved = false;
};

// Many tasks added, stopped, killed, removed, suspended and resumed at random,
// between passes (one window message per pass) and from inside updates, on
// either kernel. What happened, in order, is the log.
template <class Kernel>
std::vector<std::string> RunRandomWorkload(Kernel& kernel, uint32_t seed) {
  constexpr int kTasks = 300;
  constexpr int kPasses = 60;
  constexpr int kOpsBetweenPasses = 25;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<RecordingTask>> tasks;
  std::mt19937 random(seed);
  // Both runs use the same seed, so they draw the same numbers as long as the same updates happen
  // in the same order. Any difference shifts every later draw and shows up in the log.
  const auto draw = [&random](uint32_t count) { return uint32_t(random() % count); };
  for (int i = 0; i < kTasks; ++i) {
    tasks.push_back(std::make_unique<RecordingTask>("t" + std::to_string(i), 0, &log));
  }
  const auto randomOp = [&] {
    RecordingTask* task = tasks[draw(kTasks)].get();
    // Cases 0 and 1 add, giving adds 2 chances in 8. Each other operation gets 1 in 8, with resume
    // taking the default.
    switch (draw(8)) {
      case 0:
      case 1:
        // Priority is only changed on tasks that are not started, so a listed task keeps the
        // priority it was inserted with.
        if (!task->IsStarted()) {
          task->SetPriority(int32_t(draw(8)));
        }
        log.push_back(kernel.AddTask(task) ? "added" : "refused");
        break;
      case 2:
        task->Stop();
        break;
      case 3:
        task->Stop();
        task->SetPriority(int32_t(draw(8)));
        kernel.AddTask(task);
        break;
      case 4:
        task->SetKill(true);
        break;
      case 5:
        kernel.RemoveTask(task);
        break;
      case 6:
        kernel.SuspendTask(task);
        break;
      default:
        kernel.ResumeTask(task);
        break;
    }
  };
  for (auto& task : tasks) {
    task->onUpdate = [&] {
      // One update in four also performs an operation, so changes also happen mid-visit.
      if (draw(4) == 0) {
        randomOp();
      }
    };
  }
  int pass = 0;
  // The maximum priority keeps the stopper last in every pass. It kills all running tasks on pass
  // 60.
  RecordingTask stopper("stopper", std::numeric_limits<int32_t>::max(), &log);
  stopper.onUpdate = [&] {
    if (++pass == kPasses) {
      kernel.KillAllTasks();
    }
  };
  kernel.AddTask(&stopper);
  FakeMessagePump pump;
  // One posted message per pass, each doing 25 operations between passes.
  for (int i = 0; i < kPasses; ++i) {
    pump.Post([&] {
      for (int op = 0; op < kOpsBetweenPasses; ++op) {
        randomOp();
      }
    });
  }
  // The real kernel takes the pump through SetMessagePump, while the reference takes it as an
  // argument.
  if constexpr (std::is_same_v<Kernel, CPKernel>) {
    kernel.SetMessagePump(&pump);
    kernel.Run();
  } else {
    kernel.Run(pump);
  }
  // The stop counts go into the log too, so an extra or missing Stop also counts as a difference.
  for (const auto& task : tasks) {
    log.push_back(std::to_string(task->stops));
  }
  // What is left is the suspended tasks, still listed: forget them before
  // they are deleted.
  for (const auto& task : tasks) {
    // Removing every task means neither kernel keeps pointers to the tasks deleted when this
    // function returns.
    kernel.RemoveTask(task.get());
  }
  return log;
}

}  // namespace

TEST(KernelOrder, ManyInsertionsAndRemovalsKeepThePlainListsOrder) {
  for (const uint32_t seed : {1u, 2u, 3u, 20240611u}) {
    g_AppActive = true;
    CPKernel kernel;
    ReferenceKernel reference;
    const std::vector<std::string> got = RunRandomWorkload(kernel, seed);
    const std::vector<std::string> expected = RunRandomWorkload(reference, seed);
    // The first position where the two logs part, or the end of both if they agree.
    const auto [differs, instead] = std::ranges::mismatch(got, expected);
    const auto entry = [](auto it, const std::vector<std::string>& log) {
      return it == log.end() ? std::string("<end>") : *it;
    };
    EXPECT_TRUE(differs == got.end() && instead == expected.end())
        << "seed " << seed << ": entry " << (differs - got.begin()) << " is \""
        << entry(differs, got) << "\" where the reference has \"" << entry(instead, expected)
        << "\"";
    // The workload did what it is for: many updates, and suspended tasks resumed.
    const auto count = [&got](auto predicate) { return std::ranges::count_if(got, predicate); };
    // Entries starting with 't' and holding no ':' are plain updates. Requiring over 3000 of them,
    // and over 20 resumes, keeps the workload from passing trivially.
    EXPECT_GT(
        count([](const std::string& s) { return s[0] == 't' && s.find(':') == std::string::npos; }),
        3000);
    EXPECT_GT(count([](const std::string& s) { return s.ends_with(":resume"); }), 20);
  }
}
