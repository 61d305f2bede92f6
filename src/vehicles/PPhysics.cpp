/*
 * Runs the simulator's life cycle and the bodies of game objects. Init makes a simulator through
 * the replaceable factory and wires its collision and terrain callbacks back into this object.
 * Shutdown tears the simulator down only after every physics data it built has dropped its body
 * handles. Bodies carry their game object's address as user data, which ObjectOf turns back into
 * the object inside callbacks. DetachObject queues bodies on a free list that Update counts down
 * after its fixed steps, before SyncObjects copies poses back to registered objects.
 */
#include "vehicles/PPhysics.h"

#include <algorithm>

#include "Sound/NAudio.h"
#include "engine/PGlobalTimer.h"
#include "vehicles/PCar.h"
#include "vehicles/PCarSounds.h"
#include "vehicles/PVehicle.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

CPPhysics* CPPhysics::s_instance = nullptr;

namespace {

// Detached bodies are parked this far below the world, each next one 500 lower. The height wraps
// back to the start once it passes the bottom.
constexpr float kGraveyardStart = -1000.0f;
constexpr float kGraveyardSpacing = 500.0f;
constexpr float kGraveyardBottom = -100000.0f;
// A minimum distance of 0 would silence a sound at every distance (and the
// sound device refuses it): the loader's minimum of 1 stays.
constexpr float kCarSoundMinDistance = 1.0f;
constexpr float kCarSoundMaxDistance = 200.0f;

struct MaterialValues {
  int32_t index;
  float friction, restitution;
};
constexpr MaterialValues kMaterials[] = {
    {0, 1.0f, 1.0f}, {1, 0, 0}, {2, 0.5f, 0.5f}, {3, 0, 0}, {4, 0.5f, 0.5f}, {5, 1.0f, 0.5f},
};

struct ResponseValues {
  int32_t a, b, response;
};
constexpr ResponseValues kResponses[] = {
    {0, -1, 3}, {0, 0, 3}, {0, 1, 3}, {1, -1, 1}, {1, 2, 0}, {0, 2, 1}, {0, 3, 0},
};

}  // namespace

CPPhysics::CPPhysics() {
  s_instance = this;
  // The factory runs in Init, not here, so it can be replaced before any simulator exists.
  m_factory = [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)); };
  m_handlers.carTouchedTerrain = [](CPGameObject* object) {
    if (auto* car = dynamic_cast<CPCar*>(object->GetCar())) {
      car->SetAirborne(false);
    }
  };
}

CPPhysics::~CPPhysics() {
  Shutdown();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void CPPhysics::Init() {
  Shutdown();
  m_simulator = m_factory();
  // Materials are set before the responses and the terrain query. The collision callback captures
  // this, so it must not outlive the object; the destructor's Shutdown releases the simulator.
  for (const MaterialValues& m : kMaterials) {
    m_simulator->SetMaterial(m.index, m.friction, m.restitution);
  }
  m_simulator->SetCollisionCallback([this](const PCollisionReport& r) { OnCollision(r); });
  for (const ResponseValues& r : kResponses) {
    m_simulator->SetCollisionResponse(r.a, r.b, r.response);
  }
  InstallTerrainQuery();
  // Leftover step time from an earlier simulator is dropped, so the new one starts from nothing
  // carried over.
  m_accumulator = 0;
  CPPhysicsWorldLink::Set(this);
}

void CPPhysics::InstallTerrainQuery() {
  m_simulator->SetCustomTerrainTriangleQuery(
      [this](const PVector3& boxMin, const PVector3& boxMax, PBodyHandle body,
             PTerrainAnswer* answer) { OnTerrainQuery(boxMin, boxMax, answer, body); });
}

void CPPhysics::Shutdown() {
  if (!m_simulator) {
    return;
  }
  // The bodies die with the simulator: nothing may keep naming them.
  for (CPPhysicData* data : m_attached) {
    data->ForgetBodies();
  }
  m_attached.clear();
  // Registered objects are marked inactive and forgotten. The free list is dropped without
  // freeing, since its bodies go with the simulator.
  for (CPGameObject* object : m_registered) {
    if (CPPhysicData* data = object->GetPhysicData()) {
      data->SetActive(false);
    }
  }
  m_registered.clear();
  m_freeList.clear();
  m_playerCar = nullptr;
  m_simulator.reset();
  if (CPPhysicsWorldLink::Get() == this) {
    CPPhysicsWorldLink::Set(nullptr);
  }
}

void CPPhysics::Stop() {
  // The kernel stops a killed task once more when it removes it; by then a
  // new level may have built its world, which must survive that call.
  if (!IsKilled()) {
    Shutdown();
  }
  CPTask::Stop();
}

void CPPhysics::Update() {
  if (!m_simulator) {
    return;
  }
  // Example: a 0.016 s frame feeds 0.032 s. With no leftover that is four steps of 1/150 s, with
  // about 0.00533 s carried over. A 0.5 s frame counts as 0.1, giving 30 steps. Nothing runs when
  // the fed time is zero or less.
  float fed = 2 * std::min(g_FrameTime, kMaxPhysicsFrame) + m_accumulator;
  if (!(fed > 0)) {
    return;
  }
  while (fed >= kPhysicsStep) {
    m_simulator->Advance(kPhysicsStep, 1);
    fed -= kPhysicsStep;
    if (m_stepHook) {
      m_stepHook();
    }
  }
  m_accumulator = fed;
  for (CPFreeRecord& record : m_freeList) {
    // A record starts at 2, so its body is freed on the third update after the detach. Freeing
    // uses the rigid handle when set, else the animated one.
    if (--record.countdown < 0) {
      m_simulator->FreeRigidBody(record.rigidBody ? record.rigidBody : record.animatedBody);
    }
  }
  std::erase_if(m_freeList, [](const CPFreeRecord& record) { return record.countdown < 0; });
  SyncObjects();
}

// ---- bodies ----

void CPPhysics::AttachObject(CPGameObject* object, bool active, int32_t material) {
  CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  if (!data || !m_simulator) {
    return;
  }
  // A node of a model is built where it stands in the world.
  PVector3 position;
  PQuaternion orientation;
  BodyPose(*object, &position, &orientation);
  CreateBody(data, position, orientation, active, material);
  // The object's address becomes the body's user data, which ObjectOf reads back in collision and
  // terrain callbacks.
  const PBodyHandle body = data->GetRigidBody() ? data->GetRigidBody() : data->GetAnimatedBody();
  m_simulator->SetUserData(body, reinterpret_cast<uintptr_t>(object));
}

void CPPhysics::CreateBody(CPPhysicData* data, const PVector3& position,
                           const PQuaternion& orientation, bool active, int32_t material) {
  if (!data || !m_simulator) {
    return;
  }
  IPhysicsSimulator& simulator = *m_simulator;
  // A negative mass marks an animated body; otherwise the physics data chooses a particle or a
  // full rigid body.
  const bool animated = data->GetMass() < 0;
  const PBodyHandle body = animated             ? simulator.CreateAnimatedBody()
                           : data->IsParticle() ? simulator.CreateRigidParticle()
                                                : simulator.CreateRigidBody();
  for (CPGeometryRecord& record : data->GetGeometries()) {
    record.geometry = simulator.AddGeometry(body);
    if (record.kind == GEOMETRY_BOX) {
      const PVector3& s = record.boxSize;
      // The record's y and z sizes are handed to the kit swapped.
      simulator.SetBoxSize(body, record.geometry, PVector3(s.x, s.z, s.y));
    } else {
      simulator.SetCylinder(body, record.geometry, record.cylinderDiameter, record.cylinderHeight);
    }
    simulator.SetGeometryTransform(body, record.geometry, record.rotation, record.position);
    simulator.SetMaterialIndex(body, record.geometry, animated ? kMaterialAnimated : material);
  }
  // Only animated bodies are placed at the given pose here, with the rotation normalised. Rigid
  // ones get bounds, their handle stored and the active flag.
  if (animated) {
    simulator.SetCollisionID(body, kCollisionIdAnimated);
    simulator.UpdateBoundingInfo(body);
    simulator.SetPos(body, position);
    simulator.SetRotation(body, QuaternionNormalize(orientation));
    data->SetAnimatedBody(body);
  } else {
    simulator.UpdateBoundingInfo(body);
    data->SetRigidBody(body);
    data->SetActive(active);
  }
  // Recording the data lets Shutdown clear its handles before the simulator and its bodies go
  // away.
  m_attached.insert(data);
}

void CPPhysics::DetachObject(CPPhysicData* data) {
  if (!data) {
    return;
  }
  const PBodyHandle body = data->GetRigidBody() ? data->GetRigidBody() : data->GetAnimatedBody();
  if (body && m_simulator) {
    CPFreeRecord record;
    record.rigidBody = data->GetRigidBody();
    record.animatedBody = record.rigidBody ? 0 : data->GetAnimatedBody();
    m_freeList.push_back(record);
    m_simulator->SetPos(body, PVector3(0, 0, m_graveyardHeight));
    m_simulator->Active(body, false);
  }
  data->ForgetBodies();
  m_attached.erase(data);
  // The height moves on even when the data had no body. From -1000 each detach lowers it by 500;
  // once it reaches -100500 it returns to -1000.
  m_graveyardHeight -= kGraveyardSpacing;
  if (m_graveyardHeight < kGraveyardBottom) {
    m_graveyardHeight = kGraveyardStart;
  }
}

void CPPhysics::ForgetPhysicData(CPPhysicData* data) {
  // data must not be null, since it is read before any check. Its owner is also dropped from the
  // registered set and as player car, so no later update or query reaches it.
  if (data->HasBody()) {
    DetachObject(data);
  }
  m_attached.erase(data);
  CPGameObject* owner = data->GetOwner();
  m_registered.erase(owner);
  if (owner == m_playerCar) {
    m_playerCar = nullptr;
  }
}

void CPPhysics::RegisterObject(CPGameObject* object) {
  CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  if (!data) {
    return;
  }
  m_registered.insert(object);
  // Registering also activates the physics data. Unregistering deactivates both the data and, when
  // it is awake, the kit body.
  data->SetActive(true);
}

void CPPhysics::UnregisterObject(CPGameObject* object) {
  CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  if (!data) {
    return;
  }
  m_registered.erase(object);
  data->SetActive(false);
  const PBodyHandle body = data->GetRigidBody() ? data->GetRigidBody() : data->GetAnimatedBody();
  if (m_simulator && body && m_simulator->IsActive(body)) {
    m_simulator->Active(body, false);
  }
}

void CPPhysics::SyncObjects() {
  if (!m_simulator) {
    return;
  }
  for (CPGameObject* object : m_registered) {
    // Wheel models are placed for every registered car, even one whose pose is unchanged.
    if (auto* car = dynamic_cast<CPCar*>(object->GetCar())) {
      car->PlaceWheelModels();
    }
    CPPhysicData* data = object->GetPhysicData();
    // Animated bodies follow their objects, not the reverse.
    const PBodyHandle body = data ? data->GetRigidBody() : 0;
    if (!body) {
      continue;
    }
    const PVector3 position = m_simulator->GetPos(body);
    const PQuaternion orientation = m_simulator->GetRotationQ(body);
    // A body at rest leaves its object as it is.
    if (!object->IsDirty() && object->GetPosition() == position &&
        object->GetOrientation() == orientation) {
      continue;
    }
    object->SetPosition(position);
    object->SetOrientation(orientation);
    object->UpdateTransform();
  }
}

// ---- collisions ----

CPGameObject* CPPhysics::ObjectOf(PBodyHandle body) const {
  // Without a simulator, or for handle 0, there is no object. Otherwise the user data set in
  // AttachObject is turned back into a pointer.
  return body && m_simulator
             ? reinterpret_cast<CPGameObject*>(uintptr_t(m_simulator->GetUserData(body)))
             : nullptr;
}

void CPPhysics::OnCollision(const PCollisionReport& report) {
  const int32_t a = report.materialA, b = report.materialB;
  // The terrain-and-car pair is matched in both orders, and the body on the car-material side is
  // the one handed on.
  if (a == kMaterialTerrain && b == kMaterialCar && m_handlers.carTouchedTerrain) {
    if (CPGameObject* car = ObjectOf(report.bodyB)) {
      m_handlers.carTouchedTerrain(car);
    }
  } else if (a == kMaterialCar && b == kMaterialTerrain && m_handlers.carTouchedTerrain) {
    if (CPGameObject* car = ObjectOf(report.bodyA)) {
      m_handlers.carTouchedTerrain(car);
    }
  }
  const bool bothRigid = report.typeA == EBodyType::kRigid && report.typeB == EBodyType::kRigid;
  const bool carAndExplosive = (a == kMaterialCar && b == kMaterialExplosive) ||
                               (a == kMaterialExplosive && b == kMaterialCar);
  // An explosive hit needs both bodies rigid; the handler gets the body on the explosive side.
  if (bothRigid && carAndExplosive && m_handlers.explosiveHit) {
    if (CPGameObject* obstacle = ObjectOf(a == kMaterialExplosive ? report.bodyA : report.bodyB)) {
      m_handlers.explosiveHit(obstacle);
    }
  }
}

void CPPhysics::OnObjectDamaged(CPGameObject* object, float amount) {
  CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  const PBodyHandle body = data ? data->GetRigidBody() : 0;
  if (!m_simulator || !body || !(amount > 0) || !m_handlers.explosiveHit) {
    return;
  }
  const std::vector<CPGeometryRecord>& geometries = data->GetGeometries();
  const bool explosive =
      std::any_of(geometries.begin(), geometries.end(), [&](const CPGeometryRecord& record) {
        // Geometries with a negative id are skipped; one explosive geometry is enough.
        return record.geometry >= 0 &&
               m_simulator->GetMaterialIndex(body, record.geometry) == kMaterialExplosive;
      });
  if (explosive) {
    m_handlers.explosiveHit(object);
  }
}

// ---- cars ----

CPCar* CPPhysics::CreateCar(CPGameObject* object, bool player) {
  CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  // A car needs a rigid body already built, so AttachObject must come first.
  if (!m_simulator || !data || !data->GetRigidBody()) {
    return nullptr;
  }
  auto* car = new CPCar(object);
  object->SetCar(car);
  // A vehicle's sounds are named after its model, a traffic car's are shared.
  std::string prefix = object->GetModelName();
  if (const auto* vehicle = dynamic_cast<const CPVehicle*>(object)) {
    const bool traffic = (vehicle->GetFlags() & kVehicleTraffic) != 0;
    car->SetTrafficCar(traffic);
    // Example: a traffic vehicle loads traffic_main.wav and the like, and a non-traffic vehicle
    // its model name's files. Any other object uses its object's model name.
    prefix = traffic ? "traffic" : vehicle->GetModelName();
  }
  car->Setup(m_simulator.get(), player, m_carLevel);
  LoadCarSounds(&car->GetSounds(), prefix, player);
  return car;
}

void CPPhysics::DriveCar(CPGameObject* object, float throttle, float steering) {
  if (auto* car = object ? dynamic_cast<CPCar*>(object->GetCar()) : nullptr) {
    car->SetThrottleSteer(throttle, steering);
  }
}

// ---- car sounds ----

void CPPhysics::LoadCarSounds(CPCarSounds* sounds, const std::string& prefix, bool player) {
  CNAudio* audio = GetAudio();
  if (!sounds) {
    return;
  }
  // Earlier sounds are stopped and deleted and the player flag set even when there is no audio, so
  // a car without audio ends with no sounds.
  sounds->Clear();
  sounds->player = player;
  if (!audio) {
    return;
  }
  if (player) {
    sounds->engine = audio->LoadSound(prefix + "_main.wav", false, false);
    sounds->cheer = audio->LoadSound("cheer.wav", false, false);
    sounds->nitro = audio->LoadSound("nitro.wav", false, false);
    // The player's car loads only the three 2-D sounds and leaves the computer slots empty.
    return;
  }
  const std::pair<CPSmartPtr<CNSound>*, std::string> files[] = {
      {&sounds->engine, prefix + "_main.wav"}, {&sounds->c, prefix + "_c.wav"},
      {&sounds->d, prefix + "_d.wav"},         {&sounds->dUnlimited, prefix + "_d_unlimited.wav"},
      {&sounds->brake, "car_brake.wav"},       {&sounds->vizg, "vizg.wav"},
      {&sounds->over, prefix + "_over.wav"},   {&sounds->zadniy, prefix + "_zadniy.wav"},
  };
  for (const auto& [sound, file] : files) {
    *sound = audio->LoadSound(file, true, true);
    // A file that fails to load leaves its slot empty and gets no distances.
    if (*sound) {
      CNSound::SetDistances(sound->Get(), kCarSoundMinDistance, kCarSoundMaxDistance);
    }
  }
}
