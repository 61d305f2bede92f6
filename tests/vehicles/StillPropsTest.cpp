// A physics step's cost follows the bodies that move: among many still props
// (static posts and crates at rest) a step moves only what is awake, however
// many steps a slow frame runs, and a still prop still meets what runs into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CarScene.h"

namespace {

constexpr PVector3 kPostSize{0.3f, 4, 0.3f};
constexpr PVector3 kCrateSize{1, 1, 1};
constexpr float kCrateMass = 10;

// The bodies each step of the frames moved.
class StepCounts {
 public:
  explicit StepCounts(CarScene& scene) : m_scene(scene) {
    scene.Physics().SetStepHook(
        [this] { m_moved.push_back(m_scene.Simulator()->GetBodiesMovedLastStep()); });
  }
  ~StepCounts() { m_scene.Physics().SetStepHook(nullptr); }
  StepCounts(const StepCounts&) = delete;
  StepCounts& operator=(const StepCounts&) = delete;

  size_t Steps() const { return m_moved.size(); }
  size_t Most() const {
    return m_moved.empty() ? 0 : *std::max_element(m_moved.begin(), m_moved.end());
  }
  void Clear() { m_moved.clear(); }

 private:
  CarScene& m_scene;
  std::vector<size_t> m_moved;
};

// Rows of posts and crates along both sides of the road, clear of the car.
void AddStillProps(CarScene& scene) {
  for (int i = 0; i < 100; ++i) {
    const float x = float(i) * 4 - 40;
    scene.AddProp(kPostSize, 0, {x, 12, 2});
    scene.AddProp(kCrateSize, kCrateMass, {x, -12, 0.6f});
  }
}

TEST(StillPropsTest, AStepMovesOnlyTheDrivingCarInQuickAndSlowFrames) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  AddStillProps(scene);
  // The crates settle and fall asleep.
  scene.Run(car, 3);
  const float startX = scene.Pose(car).position.x;
  StepCounts counts(scene);
  // Frames of 60 and 10 a second: the steps are fed twice the frame time.
  const struct {
    float frameTime;
    size_t stepsPerFrame;
  } kFrames[] = {{1.0f / 60, 5}, {0.1f, 30}, {1.0f / 60, 5}};
  for (const auto& frames : kFrames) {
    counts.Clear();
    for (int i = 0; i < 10; ++i) {
      scene.Frame(car, 1, 0, frames.frameTime);
    }
    EXPECT_GE(counts.Steps(), 10 * frames.stepsPerFrame - 1) << frames.frameTime;
    EXPECT_EQ(counts.Most(), 1u) << frames.frameTime;
  }
  EXPECT_GT(scene.Pose(car).position.x, startX + 10);
}

TEST(StillPropsTest, ACrateTheCarHitsWakesAndSleepsAgain) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  AddStillProps(scene);
  CPGameObject* crate = scene.AddProp(kCrateSize, kCrateMass, {12, 0, 0.6f});
  scene.Run(car, 3);
  const PVector3 resting = crate->GetPosition();
  StepCounts counts(scene);
  scene.Run(car, 2, 1);
  // Awake while it is pushed, and its object follows it.
  EXPECT_EQ(counts.Most(), 2u);
  EXPECT_GT(crate->GetPosition().x, resting.x + 1);
  // Stopped, the car alone moves again.
  scene.Run(car, 6, 0);
  counts.Clear();
  scene.Run(car, 0.5f);
  EXPECT_EQ(counts.Most(), 1u);
}

TEST(StillPropsTest, AStaticPostPlacedInTheCarsWayStopsIt) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  AddStillProps(scene);
  scene.Run(car, 3);
  // The game moves a post of the row (asleep, never updated by the steps)
  // across the road ahead of the car: its bounds follow it there.
  CPGameObject* post = scene.AddProp({0.3f, 4, 40}, 0, {-30, 12, 2});
  scene.Run(car, 0.5f);
  post->SetPosition({15, 0, 2});
  post->UpdateTransform();
  StepCounts counts(scene);
  scene.Run(car, 4, 1);
  EXPECT_LT(scene.Pose(car).position.x, 15);
  EXPECT_EQ(counts.Most(), 1u);
}

}  // namespace
