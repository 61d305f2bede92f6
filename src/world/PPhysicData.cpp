/*
 * Keeps a game object's physics description (inertia box, mass and collision shapes) and the
 * handles of its body in the physics world reached through CPPhysicsWorldLink. The loader fills
 * the description. Attach asks the world to attach the owner, and CreateBody then sets damping,
 * inertia, mass, pose and bounds on the rigid body, registering this object as its controller when
 * a pose drive is set. Every simulator call goes through Simulator(), so without a world link
 * these calls do nothing. The pose setters prefer the animated body over the rigid one.
 */
#include "world/PPhysicData.h"

#include "engine/PConfig.h"
#include "world/PGameObject.h"
#include "world/PPhysicsWorldLink.h"

namespace {

// Applied to every rigid body in CreateBody.
constexpr float kLinearDamping = 0.001f;
constexpr float kAngularDamping = 0.0025f;

}  // namespace

CPPhysicData::CPPhysicData(CPGameObject* owner) : m_owner(owner) {}

CPPhysicData::~CPPhysicData() {
  if (CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get()) {
    // The world is told to drop its references to this data before the memory goes.
    world->ForgetPhysicData(this);
  }
}

IPhysicsSimulator* CPPhysicData::Simulator() const {
  CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get();
  return world ? world->GetSimulator() : nullptr;
}

void CPPhysicData::SetBox(float a, float b, float c, float mass) {
  m_inertiaSizes = {a, b, c};
  // A divisor of 0 (the setting's value until "config.cfg" sets it) leaves
  // the mass as it is rather than making it infinite.
  const int32_t divisor = g_Settings.weight_div;
  // A mass of 500 with weight_div 10 gives 50.
  m_mass = divisor != 0 ? mass / float(divisor) : mass;
}

void CPPhysicData::AddBox(const PVector3& position, const PQuaternion& rotation, float width,
                          float height, float depth, float) {
  CPGeometryRecord record;
  record.kind = GEOMETRY_BOX;
  record.position = position;
  record.rotation = rotation;
  record.boxSize = {width, height, depth};
  m_geometries.push_back(record);
}

void CPPhysicData::AddCylinder(const PVector3& position, const PQuaternion& rotation,
                               float diameter, float height, float) {
  CPGeometryRecord record;
  record.kind = GEOMETRY_CYLINDER;
  record.position = position;
  record.rotation = rotation;
  record.cylinderDiameter = diameter;
  record.cylinderHeight = height;
  m_geometries.push_back(record);
}

void CPPhysicData::CopyDescription(const CPPhysicData& source) {
  m_inertiaSizes = source.m_inertiaSizes;
  m_mass = source.m_mass;
  m_particle = source.m_particle;
  m_geometries = source.m_geometries;
  for (CPGeometryRecord& record : m_geometries) {
    // Kit geometries belong to a built body, so the copies start unbuilt.
    record.geometry = -1;
  }
}

void BodyPose(const CPGameObject& object, PVector3* position, PQuaternion* orientation) {
  const PMatrix& parent = object.GetParentMatrix();
  // Any element differing from the identity counts as placed under a parent; only an exact
  // identity parent uses the object's own position and orientation.
  bool placedUnderParent = false;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      placedUnderParent = placedUnderParent || parent.m[row][column] != (row == column ? 1 : 0);
    }
  }
  if (!placedUnderParent) {
    *position = object.GetPosition();
    *orientation = object.GetOrientation();
    return;
  }
  // The turn without the scale a model may carry.
  const PMatrix& world = object.GetWorldMatrix();
  // Normalising each of the three axis rows removes scale, so a row (2, 0, 0) becomes (1, 0, 0).
  // The position comes from row 3 below.
  PMatrix turn;
  for (int row = 0; row < 3; ++row) {
    const PVector3 axis =
        Vec3Normalize(PVector3(world.m[row][0], world.m[row][1], world.m[row][2]));
    turn.m[row][0] = axis.x;
    turn.m[row][1] = axis.y;
    turn.m[row][2] = axis.z;
  }
  *position = PVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
  *orientation = QuaternionRotationMatrix(turn);
}

void CPPhysicData::Attach(int32_t material) {
  CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get();
  // Attach does nothing if a body already exists, there is no world, or there is no owner.
  if (HasBody() || !world || !m_owner) {
    return;
  }
  world->AttachObject(m_owner, true, material);
  // CreateBody acts only if a rigid body is set by this point.
  CreateBody();
}

int32_t CPPhysicData::Detach() {
  CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get();
  if (HasBody() && world) {
    world->DetachObject(this);
  }
  return 0;
}

void CPPhysicData::CreateBody() {
  IPhysicsSimulator* simulator = Simulator();
  if (!m_rigidBody || !simulator) {
    return;
  }
  simulator->SetLinearDamping(m_rigidBody, kLinearDamping);
  simulator->SetAngularDamping(m_rigidBody, kAngularDamping);
  // Inertia is set only for a positive mass, but a mass of 0 or below is still passed to SetMass.
  if (m_mass > 0) {
    // The box is reordered from (A, B, C) to (B, C, A): SetBox(1, 2, 3) gives (2, 3, 1).
    const PVector3 size(m_inertiaSizes.y, m_inertiaSizes.z, m_inertiaSizes.x);
    simulator->SetInertiaTensor(m_rigidBody, BoxInertiaTensor(size, m_mass));
  }
  simulator->SetMass(m_rigidBody, m_mass);
  if (m_owner) {
    PVector3 position;
    PQuaternion orientation;
    BodyPose(*m_owner, &position, &orientation);
    simulator->SetPos(m_rigidBody, position);
    // BodyPose leaves normalising to its callers.
    simulator->SetRotation(m_rigidBody, QuaternionNormalize(orientation));
  }
  simulator->UpdateBoundingInfo(m_rigidBody);
  // The controller is added only here, so a drive set after the body is built has no effect until
  // the body is rebuilt.
  if (m_poseDrive) {
    simulator->AddController(m_rigidBody, this, 0);
  }
}

void CPPhysicData::SetPosition(const PVector3& position) {
  if (IPhysicsSimulator* simulator = Simulator()) {
    if (m_animatedBody || m_rigidBody) {
      simulator->SetPos(m_animatedBody ? m_animatedBody : m_rigidBody, position);
    }
  }
}

void CPPhysicData::SetRotation(const PQuaternion& rotation) {
  if (IPhysicsSimulator* simulator = Simulator()) {
    if (m_animatedBody || m_rigidBody) {
      simulator->SetRotation(m_animatedBody ? m_animatedBody : m_rigidBody, rotation);
    }
  }
}

void CPPhysicData::ApplyImpulse(const PVector3& point, const PVector3& impulse) {
  IPhysicsSimulator* simulator = Simulator();
  if (simulator && m_rigidBody) {
    // The kit takes the impulse before the point.
    simulator->ApplyImpulse(m_rigidBody, impulse, point);
  }
}

void CPPhysicData::SetPoseDrive(const PVector3& velocity, const PVector3& angularMomentum) {
  m_poseDrive = true;
  m_driveVelocity = velocity;
  m_driveMomentum = angularMomentum;
}

void CPPhysicData::OnControl(IPhysicsControllerContext& context, float) {
  IPhysicsSimulator* simulator = Simulator();
  // This acts only while the drive is set and only for this object's rigid body. ClearPoseDrive
  // stops the effect here without removing the controller.
  if (!m_poseDrive || !simulator || context.GetBody() != m_rigidBody) {
    return;
  }
  // Both values are overwritten at every step, and the step length is not used.
  simulator->SetVelocity(m_rigidBody, m_driveVelocity);
  simulator->SetAngularMomentum(m_rigidBody, m_driveMomentum);
}
