// The game's script functions built so far: time scale, lines, loading
// screen, menu camera, blur and light, the frame timer.
#include <gtest/gtest.h>

#include <algorithm>

#include "Render/PBaseCamera.h"
#include "Render/PRenderQueue.h"
#include "ScriptApiFixture.h"
#include "scriptapi/CameraScriptFunctions.h"

namespace {

using GameScriptFunctions = ScriptApiTest;

// Counts how many times `task` appears in the kernel's running list. A count of 1 shows a start
// did not add a second entry.
size_t RunningCount(const CPKernel& kernel, const CPTask* task) {
  return size_t(std::ranges::count(kernel.GetRunningTasks(), task));
}

}  // namespace

TEST_F(GameScriptFunctions, TimeScaleIsSetAndReadWithoutALevel) {
  // SetTemp writes the global g_TimeScale, and GetTemp reads it back.
  ASSERT_TRUE(Exec("SetTemp(0.5)\nr = GetTemp()"));
  EXPECT_FLOAT_EQ(g_TimeScale, 0.5f);
  EXPECT_EQ(Get("r"), "0.5");
  // A missing or non-numeric number reads as 0.
  ASSERT_TRUE(Exec("SetTemp('fast')\nr = GetTemp()"));
  EXPECT_EQ(Get("r"), "0");
  // SetTemp() with no argument sets 0. The string '2' is taken as the number 2, unlike 'fast'.
  ASSERT_TRUE(Exec("SetTemp()\nSetTemp('2')\nr = GetTemp()"));
  EXPECT_EQ(Get("r"), "2");
}

TEST_F(GameScriptFunctions, DrawLineAddsAnOpaqueRedLine) {
  // Each DrawLine call adds two vertices, a start and an end, so two calls give 4. The second call
  // has only x = 7 for its start, so every other coordinate is 0.
  ASSERT_TRUE(Exec("DrawLine(1, 2, 3, 4, 5, 6)\nDrawLine(7)"));
  const std::vector<CPVertex>& lines = m_render->GetLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].x, 1);
  EXPECT_EQ(lines[0].z, 3);
  EXPECT_EQ(lines[1].x, 4);
  EXPECT_EQ(lines[1].z, 6);
  for (const CPVertex& v : lines) {
    // The single colour is checked on all four vertices of both lines.
    EXPECT_EQ(v.diffuse, 0xFFFF0000u);
  }
  // Missing coordinates read as 0.
  EXPECT_EQ(lines[2].x, 7);
  EXPECT_EQ(lines[3].x, 0);
}

TEST_F(GameScriptFunctions, InitWarningDrawsAndPresentsTheLoadingScreen) {
  // The null device counts its presents, which lets the test see one per call.
  auto* device = dynamic_cast<CNullDevice*>(m_render->GetDevice());
  ASSERT_NE(device, nullptr);
  const uint32_t before = device->PresentCount();
  // Out-of-range values such as 1e300, -5 and not-a-number still draw and present once each, 4
  // presents in all.
  ASSERT_TRUE(Exec("InitWarning(50.9)\nInitWarning(1e300)\nInitWarning(-5)\nInitWarning(0/0)"));
  EXPECT_EQ(device->PresentCount(), before + 4);
}

TEST_F(GameScriptFunctions, SetDefaultCameraGivesTheMenuLayerItsCamera) {
  ASSERT_TRUE(Exec("SetDefaultCamera()"));
  const CPRenderLayer* layer = m_render->GetRenderQueue().FindLayer(kDefaultCameraLayer);
  ASSERT_NE(layer, nullptr);
  auto* camera = dynamic_cast<CPPerspectiveCamera*>(layer->camera.Get());
  ASSERT_NE(camera, nullptr);
  // The store and the menu layer share one camera object.
  EXPECT_EQ(camera, m_store->GetCamera());
  EXPECT_FLOAT_EQ(camera->GetFov(), 1.2217305f);
  EXPECT_FLOAT_EQ(camera->GetNear(), 1.0f);
  EXPECT_FLOAT_EQ(camera->GetFar(), 1000.0f);
  EXPECT_TRUE(camera->GetEye() == PVector3(0, 0, 0));
  EXPECT_TRUE(camera->GetTarget() == PVector3(1, 0, 0));
  EXPECT_TRUE(camera->GetUp() == PVector3(0, 0, 1));
  // Both change flags are clear once the call has set the camera up.
  EXPECT_FALSE(camera->IsViewChanged());
  EXPECT_FALSE(camera->IsProjectionChanged());
  // A point ahead (+x) is in view, one behind is not.
  EXPECT_TRUE(camera->IsBoxVisible(PVector3(9, -1, -1), PVector3(10, 1, 1)));
  EXPECT_FALSE(camera->IsBoxVisible(PVector3(-10, -1, -1), PVector3(-9, 1, 1)));

  // A second call replaces the camera and deletes the first.
  const void* first = GetObjectHandle(camera);
  ASSERT_TRUE(Exec("SetDefaultCamera()"));
  EXPECT_EQ(FindHandleObject(first), nullptr);
  EXPECT_EQ(layer->camera.Get(), m_store->GetCamera());
  EXPECT_NE(layer->camera.Get(), nullptr);
}

TEST_F(GameScriptFunctions, BlurAndLightSettings) {
  struct Case {
    const char* amount;
    int32_t flag;
    float stored;
  };
  // Any nonzero amount, even a negative one, sets the flag to 1 and stores that amount. 0, nil and
  // non-numeric text give a flag of 0 and an amount of 0.
  for (const Case& c : {Case{"0", 0, 0.0f}, Case{"-0.5", 1, -0.5f}, Case{"2", 1, 2.0f},
                        Case{"nil", 0, 0.0f}, Case{"'abc'", 0, 0.0f}}) {
    // Both values are set to 7 before each case, so the check shows the call overwrote them.
    m_render->SetMotionBlur(7);
    m_render->SetMotionBlurAmount(7);
    ASSERT_TRUE(Exec(std::string("SetMotionBlur(") + c.amount + ")"));
    EXPECT_EQ(m_render->GetMotionBlur(), c.flag) << c.amount;
    EXPECT_FLOAT_EQ(m_render->GetMotionBlurAmount(), c.stored) << c.amount;
  }
  ASSERT_TRUE(Exec("SetRadialBlur(0.25)\nSetLightCoeff(1.5)"));
  EXPECT_FLOAT_EQ(m_render->GetBlurAmount(), 0.25f);
  EXPECT_FLOAT_EQ(m_render->GetLightIntensity(), 1.5f);
  // Just as with SetTemp, a missing argument and non-numeric text both store 0.
  ASSERT_TRUE(Exec("SetRadialBlur()\nSetLightCoeff('x')"));
  EXPECT_FLOAT_EQ(m_render->GetBlurAmount(), 0.0f);
  EXPECT_FLOAT_EQ(m_render->GetLightIntensity(), 0.0f);
}

TEST_F(GameScriptFunctions, RendererFunctionsWithoutARendererDoNothing) {
  // With the renderer gone, each call returns without error and no camera is made.
  m_render.reset();
  EXPECT_TRUE(
      Exec("SetDefaultCamera()\nSetMotionBlur(1)\nSetRadialBlur(1)\n"
           "SetLightCoeff(1)\nDrawLine(1, 2, 3, 4, 5, 6)\nInitWarning(10)\nSetFade(0)"));
  EXPECT_EQ(m_store->GetCamera(), nullptr);
}

TEST_F(GameScriptFunctions, StoppingAndStartingTheFrameTimer) {
  CPGlobalTimer timer;
  ASSERT_TRUE(m_kernel->AddTask(&timer));
  // A nonzero frame time lets the test see that stopping the timer zeroes it.
  g_FrameTime = 0.25f;
  ASSERT_TRUE(Exec("StopGlobalTimer()\nafter = GetDeltaTime()"));
  // The frame time is 0 at once; the kernel drops the timer on its next pass.
  EXPECT_EQ(Get("after"), "0");
  EXPECT_FALSE(timer.IsStarted());
  EXPECT_TRUE(timer.IsKilled());

  // Starting again clears the kill flag, and the timer keeps its single entry in the kernel.
  ASSERT_TRUE(Exec("StartGlobalTimer()"));
  EXPECT_TRUE(timer.IsStarted());
  EXPECT_FALSE(timer.IsKilled());
  EXPECT_EQ(RunningCount(*m_kernel, &timer), 1u);

  // Stopped and started again in one slice: still one entry, not two.
  ASSERT_TRUE(Exec("StopGlobalTimer()\nStartGlobalTimer()\nStartGlobalTimer()"));
  EXPECT_EQ(RunningCount(*m_kernel, &timer), 1u);
  EXPECT_TRUE(timer.IsStarted());
  // The timer is a local of this test, so it is taken out of the kernel before it is destroyed.
  m_kernel->RemoveTask(&timer);
}

TEST_F(GameScriptFunctions, TimerFunctionsWithoutATimer) {
  // No timer is in the kernel here, yet stopping still zeroes the frame time.
  g_FrameTime = 0.5f;
  ASSERT_TRUE(Exec("StartGlobalTimer()\nStopGlobalTimer()"));
  EXPECT_EQ(g_FrameTime, 0.0f);
}

// Both names zero this frame's time; the timer runs on.
TEST_F(GameScriptFunctions, ClearingTheTimerZeroesTheFrameTimeOnly) {
  CPGlobalTimer timer;
  ASSERT_TRUE(m_kernel->AddTask(&timer));
  for (const char* name : {"ClearTimer", "ClearGlobalTimer"}) {
    SCOPED_TRACE(name);
    g_FrameTime = 0.25f;
    // `n` counts the clear function's results, and it returns none.
    ASSERT_TRUE(Exec(std::string("n = select('#', ") + name + "())\nafter = GetDeltaTime()"));
    EXPECT_EQ(Get("after"), "0");
    EXPECT_EQ(Get("n"), "0");
    EXPECT_TRUE(timer.IsStarted());
    EXPECT_FALSE(timer.IsKilled());
    EXPECT_EQ(RunningCount(*m_kernel, &timer), 1u);
  }
  m_kernel->RemoveTask(&timer);
}
