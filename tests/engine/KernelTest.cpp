#include "engine/PKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/PGlobalTimer.h"
#include "engine/PObjUpdater.h"
#include "support/FakeMessagePump.h"

namespace {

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

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_AppActive = true;
    kernel.SetMessagePump(&pump);
  }
  void TearDown() override { g_AppActive = true; }

  RecordingTask* Make(const std::string& name, int32_t priority) {
    tasks.push_back(std::make_unique<RecordingTask>(name, priority, &log));
    return tasks.back().get();
  }
  // Runs the loop for a number of passes by killing everything on the last one.
  void RunPasses(int passes) {
    auto* stopper = Make("stopper", 1000000);
    int count = 0;
    stopper->onUpdate = [&] {
      if (++count == passes) {
        kernel.KillAllTasks();
      }
    };
    kernel.AddTask(stopper);
    kernel.Run();
    std::erase(log, "stopper");
  }

  std::vector<std::string> log;
  std::vector<std::unique_ptr<RecordingTask>> tasks;
  FakeMessagePump pump;
  CPKernel kernel;
};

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
  EXPECT_EQ(log, (std::vector<std::string>{"10", "12", "20a", "20b"}));
  EXPECT_EQ(GetKernel(), &kernel);
}

TEST_F(KernelTest, AddTaskRefusesEmptyAndStartedTasks) {
  auto* a = Make("a", 5);
  EXPECT_FALSE(kernel.AddTask(nullptr));
  EXPECT_TRUE(kernel.AddTask(a));
  EXPECT_TRUE(a->IsStarted());
  EXPECT_FALSE(kernel.AddTask(a));
  EXPECT_EQ(kernel.GetRunningTasks().size(), 1u);
}

TEST_F(KernelTest, RemovedTasksAreForgottenAtOnceEvenDuringAVisit) {
  auto* a = Make("a", 5);
  auto* b = Make("b", 6);
  auto* c = Make("c", 7);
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
  kernel.SuspendTask(absent);  // not running: nothing
  kernel.ResumeTask(absent);   // not suspended: nothing
  kernel.SuspendTask(a);
  EXPECT_EQ(Names(kernel.GetRunningTasks()), (std::vector<std::string>{"2"}));
  EXPECT_EQ(kernel.GetSuspendedTasks().size(), 1u);
  kernel.KillAllTasks();  // the suspended task is not killed
  EXPECT_FALSE(a->IsKilled());
  EXPECT_TRUE(a->IsStarted());
  b->SetKill(false);
  kernel.ResumeTask(a);
  EXPECT_EQ(Names(kernel.GetRunningTasks()), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(kernel.GetSuspendedTasks().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"a:suspend", "a:resume"}));
}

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
  EXPECT_EQ(passOfMessage, (std::vector<int>{0, 1, 2}));
}

TEST_F(KernelTest, EmptyRunningListEndsTheLoopWithoutQuit) {
  EXPECT_EQ(kernel.Run(), 0);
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

// A task its owner deleted while listed (a level object's animation deleted
// at the end of the pass that stopped it) leaves an empty entry until the
// next visit; killing every task in between passes it by.
TEST_F(KernelTest, KillAllTasksPassesAnEntryWhoseTaskIsGone) {
  auto* a = Make("a", 1);
  auto* gone = new RecordingTask("gone", 2, &log);
  kernel.AddTask(a);
  kernel.AddTask(gone);
  delete gone;
  kernel.KillAllTasks();
  EXPECT_TRUE(a->IsKilled());
  kernel.Run();
  EXPECT_TRUE(kernel.GetRunningTasks().empty());
}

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
