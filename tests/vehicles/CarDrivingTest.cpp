// The driving model on the physics world: scenarios on a flat road and a
// slope, stepped headless in fixed steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CarScene.h"
#include "ScriptInbox.h"
#include "engine/Helpers.h"
#include "support/LogCapture.h"

namespace {

// Heading of the car's forward axis (-Y) in the x-y plane, radians from +x.
float Heading(const PBodyTransform& pose) {
  return std::atan2(-pose.axisY.y, -pose.axisY.x);
}

// The speed a car reaches from rest after `seconds` of full throttle on four
// driven wheels against the kit's per-step damping of 0.001.
float ExpectedSpeed(const CPCar& car, float seconds) {
  const float mass = car.GetOwner()->GetPhysicData()->GetMass();
  const float acceleration = 4 * car.GetTuning().forwardAcceleration / mass;
  const float decay = -std::log(1 - 0.001f) / kPhysicsStep;
  return acceleration / decay * (1 - std::exp(-decay * seconds));
}

TEST(CarDrivingTest, CarAtRestStaysAtRest) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 1.0f});
  ASSERT_NE(car, nullptr);
  scene.Run(car, 3);
  const PBodyTransform settled = scene.Pose(car);
  EXPECT_EQ(scene.TouchingWheels(car), 4);
  scene.Run(car, 3);
  const PBodyTransform later = scene.Pose(car);
  EXPECT_NEAR(later.position.x, settled.position.x, 0.02f);
  EXPECT_NEAR(later.position.y, settled.position.y, 0.02f);
  EXPECT_NEAR(later.position.z, settled.position.z, 0.02f);
  EXPECT_LT(Vec3Length(scene.Velocity(car)), 0.02f);
  EXPECT_GT(later.axisZ.z, 0.99f);
  // The body rides on its springs, clear of the road.
  EXPECT_GT(later.position.z, 0.05f);
}

TEST(CarDrivingTest, FullThrottleReachesTheDescribedSpeedAndDrivesStraight) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  scene.Run(car, 1);
  const PBodyTransform start = scene.Pose(car);
  scene.Run(car, 5, 1);
  const PBodyTransform end = scene.Pose(car);
  const PVector3 v = scene.Velocity(car);
  // The physics world is fed twice the frame time.
  const float expected = ExpectedSpeed(*car, 2 * 5);
  EXPECT_GT(v.x, 0.85f * expected);
  EXPECT_LT(v.x, 1.05f * expected);
  EXPECT_NEAR(car->GetSpeed(), Vec3Length(v), 0.5f);
  EXPECT_NEAR(end.position.y, start.position.y, 0.1f);
  EXPECT_NEAR(Heading(end), 0, 0.05f);
  EXPECT_GT(end.position.x - start.position.x, 4 * expected);
  EXPECT_GE(scene.TouchingWheels(car), 4);
}

// The wheel models are placed once a frame, as the frame's last step left
// them: dropped and then driven, each frame shows every wheel at its rest
// height, turned by its spin, carried by the car's world matrix.
TEST(CarDrivingTest, EachFrameShowsTheWheelsAsItsLastStepLeftThem) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 1.5f});
  const CPGameObject* owner = car->GetOwner();
  float firstSpin = 0;
  for (int frame = 0; frame < 90; ++frame) {
    scene.Frame(car, frame < 30 ? 0.0f : 1.0f, 0);
    for (int32_t i = 0; i < 4; ++i) {
      const CPCarWheel& wheel = car->GetWheel(i);
      const CPGameObject* model = wheel.model.Get();
      ASSERT_TRUE(model);
      const PQuaternion spin = QuaternionRotationAxis(PVector3(1, 0, 0), wheel.spin);
      const PVector3 at(wheel.origin.x, wheel.origin.y, wheel.visualHeight);
      ASSERT_EQ(model->GetOrientation(), spin) << "frame " << frame << " wheel " << i;
      ASSERT_EQ(model->GetPosition(), at) << "frame " << frame << " wheel " << i;
      PMatrix local = MatrixRotationQuaternion(spin);
      local.SetTranslation(at);
      ASSERT_EQ(model->GetWorldMatrix(), local * owner->GetWorldMatrix())
          << "frame " << frame << " wheel " << i;
    }
    if (frame == 30) {
      firstSpin = car->GetWheel(0).spin;
    }
  }
  EXPECT_GT(std::fabs(car->GetWheel(0).spin - firstSpin), 1.0f) << "the wheels turned";
}

TEST(CarDrivingTest, ReverseThrottleBacksUp) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  scene.Run(car, 1);
  scene.Run(car, 2, -1);
  EXPECT_LT(scene.Velocity(car).x, -5);
  EXPECT_FLOAT_EQ(car->GetDrive(), -car->GetTuning().reverseAcceleration);
}

TEST(CarDrivingTest, SteeringPitchesTheCarInTheAir) {
  // The car keeps to the track: steering leans it in the air, the nose up
  // for positive steering and down for negative.
  for (const float steering : {1.0f, -1.0f}) {
    CarScene scene;
    scene.StartLevel();
    CPCar* car = scene.AddCar({0, 0, 30});
    scene.Run(car, 0.1f, 0, steering);
    const float noseUp = -scene.Pose(car).axisY.z;
    EXPECT_GT(noseUp * steering, 0.05f) << "steering " << steering;
    EXPECT_EQ(scene.TouchingWheels(car), 0);
  }
}

TEST(CarDrivingTest, BrakeHoldStopsTheCar) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  scene.Run(car, 1);
  scene.Run(car, 2, 1);
  ASSERT_GT(scene.Velocity(car).x, 10);
  car->SetBrakeHold(true);
  scene.Run(car, 2);
  EXPECT_LT(Vec3Length(scene.Velocity(car)), 0.3f);
  // Held, throttle does not move it either.
  scene.Run(car, 1, 1);
  EXPECT_LT(Vec3Length(scene.Velocity(car)), 0.3f);
}

TEST(CarDrivingTest, DroppedFromTwoMetresLandsOnFourWheelsAndSettles) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 2.5f});
  scene.Run(car, 0.1f);
  EXPECT_EQ(scene.TouchingWheels(car), 0);
  scene.Run(car, 3);
  EXPECT_EQ(scene.TouchingWheels(car), 4);
  const PBodyTransform pose = scene.Pose(car);
  EXPECT_GT(pose.axisZ.z, 0.99f);
  EXPECT_LT(std::fabs(scene.Velocity(car).z), 0.05f);
  EXPECT_NEAR(pose.position.x, 0, 0.05f);
}

TEST(CarDrivingTest, ClimbsASlopeUnderThrottle) {
  CarScene scene;
  scene.StartLevel([](float x, float) { return x > 0 ? x * 0.15f : 0.0f; });
  CPCar* car = scene.AddCar({-20, 0, 0.6f});
  scene.Run(car, 1);
  scene.Run(car, 5, 1);
  const PBodyTransform pose = scene.Pose(car);
  EXPECT_GT(pose.position.x, 20);
  EXPECT_GT(pose.position.z, 3);
  EXPECT_GE(scene.TouchingWheels(car), 2);
}

TEST(CarDrivingTest, NitroAddsSpeedWhileItLasts) {
  const auto run = [](bool nitro, float* charge) {
    CarScene scene;
    scene.StartLevel();
    CPCar* car = scene.AddCar({0, 0, 0.6f});
    scene.Run(car, 1);
    car->SetNitroCharge(100);
    if (nitro) {
      car->SetBrake(true);
    }
    scene.Run(car, 1, 1);
    *charge = car->GetNitroCharge();
    EXPECT_EQ(car->GetNitroBoost(), 0);
    return scene.Velocity(car).x;
  };
  float chargeWith = 0, chargeWithout = 0;
  const float with = run(true, &chargeWith);
  const float without = run(false, &chargeWithout);
  // 100 units drain at 300 per second: one third of a second of frames, two
  // thirds of a second of physics, of a push of 15000 x 1/150 on 40 kg.
  EXPECT_GT(with - without, 0.8f);
  EXPECT_LT(with - without, 1.7f);
  EXPECT_FLOAT_EQ(chargeWith, 0);
  EXPECT_FLOAT_EQ(chargeWithout, 100);
}

TEST(CarDrivingTest, NitroBoostLastsAThirdOfASecondOfFrames) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  scene.Run(car, 0.5f);
  car->SetNitroCharge(100);
  car->SetBrake(true);
  int frames = 0;
  while (car->GetNitroBoost() > 0 && frames < 100) {
    scene.Frame(car, 0, 0);
    ++frames;
  }
  EXPECT_EQ(frames, 20);
}

TEST(CarDrivingTest, BrakeWithoutChargeOnlySwitchesTheStopLights) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  CPGameObject* owner = car->GetOwner();
  EXPECT_TRUE(owner->GetChild("stoplights")->IsVisible());
  EXPECT_FALSE(owner->GetChild("stoplights2")->IsVisible());
  car->SetBrake(true);
  EXPECT_EQ(car->GetNitroBoost(), 0);
  EXPECT_FALSE(owner->GetChild("stoplights")->IsVisible());
  EXPECT_TRUE(owner->GetChild("stoplights2")->IsVisible());
}

TEST(CarDrivingTest, SameInputsGiveTheSameTrajectory) {
  const auto run = [] {
    CarScene scene;
    scene.StartLevel([](float x, float y) { return 0.3f * std::sin(x * 0.2f) + 0.05f * y; });
    CPCar* car = scene.AddCar({0, 0, 1.5f});
    std::vector<PVector3> trajectory;
    for (int i = 0; i < 240; ++i) {
      scene.Frame(car, i < 120 ? 1.0f : -0.5f, i % 50 < 25 ? 0.5f : -0.5f);
      trajectory.push_back(scene.Pose(car).position);
    }
    return trajectory;
  };
  const std::vector<PVector3> first = run();
  const std::vector<PVector3> second = run();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i], second[i]) << "frame " << i;
  }
}

TEST(CarDrivingTest, EmptyTunnelSlotsLeaveTheTerrainUnderTheWheels) {
  CarScene scene;
  scene.level.tunnels = {0, 0, 0, 0};
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  scene.Run(car, 1);
  EXPECT_EQ(scene.TouchingWheels(car), 4);
}

TEST(CarDrivingTest, ATunnelBodyDoesNotCarryTheWheels) {
  for (const bool listed : {false, true}) {
    CarScene scene;
    scene.StartLevel();
    // A slab under the car's front, above the road: an animated body.
    IPhysicsSimulator* simulator = scene.Simulator();
    const PBodyHandle slab = simulator->CreateAnimatedBody();
    const int32_t geometry = simulator->AddGeometry(slab);
    simulator->SetBoxSize(slab, geometry, {4, 4, 0.2f});
    simulator->UpdateBoundingInfo(slab);
    simulator->SetPos(slab, {2.1f, 0, 0.4f});
    if (listed) {
      scene.level.tunnels = {0, slab, 0, 0};
    }
    CPCar* car = scene.AddCar({0, 0, 1.2f});
    scene.Frame(car, 0, 0);
    scene.Frame(car, 0, 0);
    // Wheels 0 and 1 are the front ones, over the slab.
    EXPECT_EQ(car->GetWheel(0).touching, !listed) << "listed " << listed;
    EXPECT_TRUE(car->GetWheel(2).touching) << "listed " << listed;
  }
}

TEST(CarDrivingTest, AForceThatIsNotANumberNeverReachesTheBody) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  scene.Run(car, 1);
  scene.Run(car, 1, std::numeric_limits<float>::quiet_NaN(), 0);
  const PBodyTransform pose = scene.Pose(car);
  EXPECT_TRUE(std::isfinite(pose.position.x) && std::isfinite(pose.position.z));
  EXPECT_TRUE(std::isfinite(pose.axisY.x));
  // It drives on afterwards.
  scene.Run(car, 1, 1, 0);
  EXPECT_GT(scene.Velocity(car).x, 5);
}

TEST(CarDrivingTest, CarPointingAcrossTheTrackGetsNoNaNDrive) {
  // Forward along world y: the drive direction in the track's plane is
  // undefined and the drive adds nothing.
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f}, PQuaternion());
  scene.Run(car, 0.2f, 1, 0);
  const PVector3 v = scene.Velocity(car);
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

TEST(CarDrivingTest, HeadingKeeperTurnsACarYawedOffTheTrackBack) {
  CarScene scene;
  scene.StartLevel();
  const PQuaternion yawed = QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2 + 1.0f);
  CPCar* car = scene.AddCar({0, 0, 0.6f}, yawed);
  const float before = Heading(scene.Pose(car));
  ASSERT_NEAR(before, 1.0f, 0.01f);
  scene.Run(car, 2);
  const float after = Heading(scene.Pose(car));
  EXPECT_LT(after, 0.75f);
}

TEST(CarDrivingTest, AWheelWithoutAModelStillHasSensors) {
  CarScene scene;
  scene.StartLevel();
  std::string description = DemoCarDescription();
  const std::string count = "count=\"4\"";
  description.replace(description.find(count), count.size(), "count=\"6\"");
  CPCar* car = scene.AddCar({0, 0, 0.8f}, TrackFacing(), description);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->GetTuning().wheelCount, 6);
  scene.Run(car, 1);
  EXPECT_TRUE(car->GetWheel(5).touching);
}

// Each wheel's nine lines start at its rest position (1.1 times the wheel
// model's x less the x offset, its y, the sensor height) and fan out from
// forward (its -y) through straight down to backward: on the flat road each
// line that reaches it meets it where its direction says, and the straight
// one reaches down the start's height.
TEST(CarDrivingTest, EachWheelsSensorsFanFromForwardThroughStraightDownToBackward) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 0.6f});
  scene.Run(car, 2);
  const PBodyTransform pose = scene.Pose(car);
  const CPCarTuning& tuning = car->GetTuning();
  // Where the scene's car model holds its wheels "w0" to "w3".
  const PVector2 models[] = {{0.9f, -1.3f}, {-0.9f, -1.3f}, {0.9f, 1.3f}, {-0.9f, 1.3f}};
  ASSERT_EQ(tuning.wheelCount, 4);
  for (int32_t i = 0; i < tuning.wheelCount; ++i) {
    SCOPED_TRACE(i);
    const CPCarWheel& wheel = car->GetWheel(i);
    const PVector2 at = models[i];
    const PVector3 start = pose.position + pose.axisX * (at.x * 1.1f - tuning.sensorXOffset) +
                           pose.axisY * at.y + pose.axisZ * tuning.sensorHeight;
    int hits = 0;
    for (int32_t k = 0; k < kWheelSensors; ++k) {
      SCOPED_TRACE(k);
      const PSensorResult line =
          scene.Simulator()->GetSensorResult(scene.Body(car), wheel.sensors[size_t(k)]);
      EXPECT_NEAR(Vec3Length(line.linePos - start), 0, 2e-3f);
      if (line.depth <= 0) {
        continue;
      }
      ++hits;
      const float a = float(k) * kPi / 8;
      const PVector3 along = pose.axisY * -std::cos(a) + pose.axisZ * -std::sin(a);
      EXPECT_NEAR(Vec3Dot(Vec3Normalize(line.contactPoint - line.linePos), along), 1, 1e-4f);
      EXPECT_NEAR(line.contactPoint.z, 0, 1e-3f);
    }
    EXPECT_GE(hits, 1);
    const PSensorResult down = scene.Simulator()->GetSensorResult(
        scene.Body(car), wheel.sensors[size_t(kWheelHeightSensor)]);
    EXPECT_NEAR(down.depth, tuning.sensorLength - down.linePos.z, 2e-3f);
  }
}

}  // namespace

namespace {

// A car high in the air spinning about the world's y axis (its own x axis):
// positive turns the nose down first.
float NitroAfterSpin(float momentum, float seconds, bool player = false) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 300}, TrackFacing(), DemoCarDescription(), player);
  scene.Frame(car, 0, 0);
  scene.Simulator()->SetAngularMomentum(scene.Body(car), {0, momentum, 0});
  scene.Run(car, seconds);
  return car->GetNitroCharge();
}

TEST(CarStuntTest, EveryFullTurnInTheAirIsRewarded) {
  // In 0.7 s of frames: 0.8 turns, 1.6 turns and 2.2 turns.
  EXPECT_FLOAT_EQ(NitroAfterSpin(300, 0.7f), 0);
  EXPECT_FLOAT_EQ(NitroAfterSpin(600, 0.7f), 10);
  EXPECT_FLOAT_EQ(NitroAfterSpin(800, 0.7f), 20);
  EXPECT_FLOAT_EQ(NitroAfterSpin(-800, 0.7f), 20);
}

TEST(CarStuntTest, NoseDownFirstIsAFlipNoseUpFirstABackflip) {
  for (const float momentum : {800.0f, -800.0f}) {
    ScriptInbox inbox;
    NitroAfterSpin(momentum, 0.7f, true);
    const std::string text = momentum > 0 ? "flip!" : "backflip!";
    const std::vector<std::string> expected(2, "show_message(" + text + ")");
    EXPECT_EQ(inbox.Take("game_interface"), expected);
  }
}

TEST(CarStuntTest, ComputerCarsStuntsAreNotAnnouncedToThePlayer) {
  ScriptInbox inbox;
  EXPECT_FLOAT_EQ(NitroAfterSpin(800, 0.7f, false), 20);
  EXPECT_TRUE(inbox.Take("game_interface").empty());
}

TEST(CarStuntTest, RockingBackAndForthCancels) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 300});
  for (int swing = 0; swing < 8; ++swing) {
    scene.Simulator()->SetAngularMomentum(scene.Body(car), {0, swing % 2 ? -400.0f : 400.0f, 0});
    scene.Run(car, 0.1f);
  }
  EXPECT_LT(std::fabs(car->GetAccumulatedTurn()), 3.0f);
  EXPECT_FLOAT_EQ(car->GetNitroCharge(), 0);
}

TEST(CarStuntTest, LongJumpEndingOnTheGroundIsRewarded) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 45});
  scene.Run(car, 1);
  EXPECT_GT(car->GetAirTime(), 1.5f);
  scene.Run(car, 1);
  EXPECT_FLOAT_EQ(car->GetNitroCharge(), 10);
  EXPECT_FLOAT_EQ(car->GetAirTime(), 0);
}

}  // namespace

namespace {

TEST(CarDescriptionTest, MissingElementsKeepTheDefaults) {
  CarScene scene;
  scene.StartLevel();
  const CPCarTuning defaults;
  for (const char* text : {"<car/>", "<car><physics><geometry/></physics></car>", ""}) {
    CPCar* car = scene.AddCar({0, 0, 1}, TrackFacing(), text);
    ASSERT_TRUE(car) << text;
    const CPCarTuning& t = car->GetTuning();
    EXPECT_EQ(t.wheelCount, 4) << text;
    EXPECT_FLOAT_EQ(t.sensorHeight, defaults.sensorHeight) << text;
    EXPECT_FLOAT_EQ(t.sensorLength, 1.5f) << text;
    EXPECT_FLOAT_EQ(t.frontSpring, 140) << text;
    EXPECT_FLOAT_EQ(t.backSpring, 150) << text;
    EXPECT_FLOAT_EQ(t.damping, 150) << text;
    EXPECT_FLOAT_EQ(t.pitchInertia, 0.1f) << text;
    EXPECT_TRUE(t.shadowName.empty()) << text;
  }
}

// A number that does not read (junk after it, NaN, infinite, beyond the
// range of data, a fraction for a count) keeps the default and says where.
TEST(CarDescriptionTest, NumbersThatDoNotReadKeepTheDefaultsWithALogLine) {
  LogCapture log;
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar(
      {0, 0, 1}, TrackFacing(),
      "<car><physics><geometry>\n<wheels count=\"4.5\" x=\"nan\" length=\"1e30\" "
      "radius=\"0.4\"/></geometry><params>\n<wheels spring1=\"inf\" spring2=\"120abc\" "
      "damping=\"\"/></params></physics></car>");
  ASSERT_TRUE(car);
  const CPCarTuning defaults;
  const CPCarTuning& t = car->GetTuning();
  EXPECT_EQ(t.wheelCount, defaults.wheelCount);
  EXPECT_FLOAT_EQ(t.sensorXOffset, defaults.sensorXOffset);
  EXPECT_FLOAT_EQ(t.sensorLength, defaults.sensorLength);
  EXPECT_FLOAT_EQ(t.wheelRadius, 0.4f);
  EXPECT_FLOAT_EQ(t.frontSpring, defaults.frontSpring);
  EXPECT_FLOAT_EQ(t.backSpring, defaults.backSpring);
  EXPECT_FLOAT_EQ(t.damping, defaults.damping);
  for (const char* attribute :
       {"row 2, column 1: attribute count=\"4.5\" of <wheels>", "attribute x=\"nan\"",
        "attribute length=\"1e30\"", "row 3, column 1: attribute spring1=\"inf\"",
        "attribute spring2=\"120abc\"", "attribute damping=\"\""}) {
    EXPECT_TRUE(log.Contains(attribute)) << attribute << "\n" << log.Text();
  }
}

TEST(CarDescriptionTest, AttributesAreRead) {
  CarScene scene;
  scene.StartLevel();
  CPCar* car = scene.AddCar({0, 0, 1}, TrackFacing(),
                            "<car><physics debug=\"true\"><geometry><wheels count=\"12\" "
                            "x=\"0.1\" fixed=\"MIN\"/></geometry><params><acceleration "
                            "front=\"80\" back=\"60\" brake=\"90\"/><inertion yaw=\"0.5\"/>"
                            "</params></physics><render><shadow name=\"s.tga\"/></render></car>");
  const CPCarTuning& t = car->GetTuning();
  EXPECT_EQ(t.wheelCount, kMaxCarWheels);
  EXPECT_FLOAT_EQ(t.sensorXOffset, 0.1f);
  EXPECT_TRUE(t.fixedMin);
  EXPECT_FALSE(t.fixedMax);
  EXPECT_TRUE(t.debug);
  EXPECT_FLOAT_EQ(t.forwardAcceleration, 80);
  EXPECT_FLOAT_EQ(t.reverseAcceleration, 60);
  EXPECT_FLOAT_EQ(t.brake, 90);
  EXPECT_FLOAT_EQ(t.yawInertia, 0.5f);
  EXPECT_EQ(t.shadowName, "s.tga");
}

TEST(CarDescriptionTest, PlayerCarWithASpeedAngleSendsItsCameraSetUp) {
  ScriptInbox inbox;
  CarScene scene;
  scene.StartLevel();
  const char* text =
      "<car><camera fov_div=\"1.5\"/><physics><params><speed angle=\"0.25\"/>"
      "<acceleration accel_front=\"2\" accel_back=\"3\" speed_front=\"40\"/></params>"
      "</physics></car>";
  CPGameObject* object = scene.MakeCarObject(text, {0, 0, 1});
  scene.Physics().RegisterObject(object);
  scene.Physics().AttachObject(object, true, kMaterialCar);
  scene.Physics().CreateCar(object, true);
  // The missing speed_back is sent as 0.
  EXPECT_EQ(inbox.Take("jeep"), (std::vector<std::string>{"set_car_params(0.25|1.50|2.00|3.00)",
                                                          "set_car_params2(40.00|0.00)"}));
  // A computer car sends nothing.
  scene.AddCar({5, 0, 1}, TrackFacing(), text);
  EXPECT_TRUE(inbox.Take("jeep").empty());
}

}  // namespace

namespace {

TEST(CarLifetimeTest, CarOutlivingItsSimulatorIsDeletedSafely) {
  for (const bool restart : {false, true}) {
    CarScene scene;
    scene.StartLevel();
    CPCar* car = scene.AddCar({0, 0, 0.6f});
    scene.Run(car, 0.2f);
    scene.Physics().Shutdown();
    if (restart) {
      scene.StartLevel();
      scene.Run(nullptr, 0.2f);
    }
    car->GetOwner()->SetCar(nullptr);
  }
}

TEST(CarLifetimeTest, ReplacedCarNoLongerDrivesTheBody) {
  CarScene scene;
  scene.StartLevel();
  CPCar* first = scene.AddCar({0, 0, 0.6f});
  CPGameObject* owner = first->GetOwner();
  CPCar* second = scene.Physics().CreateCar(owner, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(owner->GetCar(), second);
  // The first car's sensors left the body: the second reuses their slots.
  const int32_t sensorCount = second->GetTuning().wheelCount * kWheelSensors;
  for (int32_t i = 0; i < second->GetTuning().wheelCount; ++i) {
    for (const int32_t sensor : second->GetWheel(i).sensors) {
      EXPECT_GE(sensor, 0);
      EXPECT_LT(sensor, sensorCount);
    }
  }
  scene.Run(second, 1, 1);
  EXPECT_GT(scene.Velocity(second).x, 5);
}

}  // namespace
