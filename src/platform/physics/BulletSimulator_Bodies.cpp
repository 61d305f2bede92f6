// Bodies, their geometry, mass, pose, controllers and sensors.
#include <algorithm>

#include "platform/physics/BulletSimulator.h"

namespace physics_bullet {

namespace {

// Handles are never reused in the process, so a handle of a freed body or of
// a destroyed simulator never finds another body.
PBodyHandle g_lastHandle = 0;

btQuaternion ToBtRotation(const PQuaternion& q) {
  const btQuaternion rotation(q.x, q.y, q.z, q.w);
  const btScalar length = rotation.length();
  return length > 0 ? rotation / length : btQuaternion::getIdentity();
}

}  // namespace

// Inserts a body into a list kept sorted by handle, at most once, by binary search. Example: for
// handles 2 and 5, body 4 goes between them, and body 5 again leaves the list unchanged. The list
// must already be sorted, which holds while it is only filled through this method.
void BulletSimulator::List(std::vector<Body*>* list, Body* body) {
  const auto before = [](const Body* a, const Body* b) { return a->handle < b->handle; };
  const auto at = std::lower_bound(list->begin(), list->end(), body, before);
  if (at == list->end() || *at != body) {
    list->insert(at, body);
  }
}

// A one-entry cache answers repeated lookups of the same handle without a map search.
// FreeRigidBody clears the cache when it frees the cached body. An unknown handle returns null and
// leaves the cache as it was.
Body* BulletSimulator::Find(PBodyHandle handle) const {
  if (m_lastFound && m_lastFound->handle == handle) {
    return m_lastFound;
  }
  const auto found = m_bodies.find(handle);
  if (found == m_bodies.end()) {
    return nullptr;
  }
  m_lastFound = found->second.get();
  return m_lastFound;
}

// Returns null for an unknown handle or an index outside the body's geometries. The owner is
// written only on success, so callers keep their own initial value on failure.
Geometry* BulletSimulator::FindGeometry(PBodyHandle handle, int32_t geometry, Body** owner) {
  Body* body = Find(handle);
  if (!body || geometry < 0 || size_t(geometry) >= body->geometries.size()) {
    return nullptr;
  }
  if (owner) {
    *owner = body;
  }
  return &body->geometries[size_t(geometry)];
}

// Handles come from a process-wide counter and increase by one on every creation, so the first
// body gets handle 1. They also increase in creation order, which keeps List's sorted insert
// valid.
PBodyHandle BulletSimulator::CreateBody(EBodyType type, bool particle) {
  auto body = std::make_unique<Body>();
  body->handle = ++g_lastHandle;
  body->type = type;
  body->particle = particle;
  // SetPos and SetRotation compare against this step count to let a body placed in the step it was
  // created in skip the velocity its move would otherwise imply.
  body->createdAtStep = m_stepCount;
  // The Bullet body's user pointer refers to this pair, which lets code holding only a collision
  // object find the simulator and body. It stays valid because the Body lives on the heap and
  // never moves.
  body->owner = {this, body.get()};
  body->compound = std::make_unique<btCompoundShape>();
  // Animated bodies are kinematic: zero mass and zero inertia, the kinematic flag, and no
  // deactivation, so Bullet never puts them to sleep while they are driven.
  const bool animated = type == EBodyType::kAnimated;
  if (animated) {
    body->mass = 0;
  }
  btRigidBody::btRigidBodyConstructionInfo info(animated ? 0 : body->mass, nullptr,
                                                body->compound.get(),
                                                animated ? btVector3(0, 0, 0) : body->inertia);
  info.m_friction = 1;
  info.m_restitution = 1;
  body->rigid = std::make_unique<btRigidBody>(info);
  body->rigid->setUserPointer(&body->owner);
  // This flag makes Bullet call its global contact-added callback for this body's contacts.
  int flags = body->rigid->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (animated) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body->rigid->setActivationState(DISABLE_DEACTIVATION);
  }
  body->rigid->setCollisionFlags(flags);
  // The handle and reference are taken before the move, since the unique_ptr is empty afterwards.
  // The Body itself stays at the same address inside the map.
  const PBodyHandle handle = body->handle;
  m_order.push_back(body.get());
  Body& created = *body;
  m_bodies.emplace(handle, std::move(body));
  // The body is not added to the Bullet world here; the update is only requested.
  RequestWorldUpdate(created);
  return handle;
}

PBodyHandle BulletSimulator::CreateRigidBody() {
  return CreateBody(EBodyType::kRigid, false);
}

PBodyHandle BulletSimulator::CreateRigidParticle() {
  return CreateBody(EBodyType::kRigid, true);
}

PBodyHandle BulletSimulator::CreateAnimatedBody() {
  return CreateBody(EBodyType::kAnimated, false);
}

// Unknown or already freed handles are ignored. The body leaves the map and the cache first, so
// Find fails at once. During a step it is parked in m_doomed, marked doomed, so the step's lists
// keep valid pointers and the sensor pass skips it. Otherwise it leaves every list and the world,
// and is destroyed when this method returns.
void BulletSimulator::FreeRigidBody(PBodyHandle handle) {
  const auto found = m_bodies.find(handle);
  if (found == m_bodies.end()) {
    return;
  }
  std::unique_ptr<Body> body = std::move(found->second);
  m_bodies.erase(found);
  if (m_lastFound == body.get()) {
    m_lastFound = nullptr;
  }
  std::erase(m_pending, handle);
  body->doomed = true;
  if (m_inStep) {
    m_doomed.push_back(std::move(body));
    return;
  }
  std::erase(m_order, body.get());
  std::erase(m_driven, body.get());
  std::erase(m_sensing, body.get());
  RemoveFromWorld(*body);
}

// An unknown handle reports kTerrain, so callers cannot tell a missing body from terrain through
// this call.
EBodyType BulletSimulator::GetBodyType(PBodyHandle handle) const {
  const Body* body = Find(handle);
  return body ? body->type : EBodyType::kTerrain;
}

// ---- geometry ----

int32_t BulletSimulator::AddGeometry(PBodyHandle handle) {
  // A new geometry starts as a 1×1×1 box (half extents of 0.5) at the geometry's default
  // transform. Geometry index and compound child index stay equal because both are appended
  // together, and RefreshShape relies on that. Only the first geometry requests a world update,
  // when the body gains its first shape. Returns -1 for an unknown handle.
  Body* body = Find(handle);
  if (!body) {
    return -1;
  }
  Geometry geometry;
  geometry.shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
  body->compound->addChildShape(geometry.transform, geometry.shape.get());
  body->geometries.push_back(std::move(geometry));
  if (body->geometries.size() == 1) {
    RequestWorldUpdate(*body);
  }
  return int32_t(body->geometries.size() - 1);
}

// Swaps the child's shape pointer in place, so the index is kept, and updates its transform. The
// compound's bounding box is not recalculated here; UpdateBoundingInfo does that. The index must
// be valid, since the callers check it through FindGeometry.
void BulletSimulator::RefreshShape(Body& body, int32_t index) {
  Geometry& geometry = body.geometries[size_t(index)];
  btCompoundShapeChild& child = body.compound->getChildList()[index];
  child.m_childShape = geometry.shape.get();
  child.m_childShapeType = geometry.shape->getShapeType();
  child.m_childMargin = geometry.shape->getMargin();
  body.compound->updateChildTransform(index, geometry.transform, false);
}

void BulletSimulator::SetBoxSize(PBodyHandle handle, int32_t index, const PVector3& size) {
  Body* body = nullptr;
  Geometry* geometry = FindGeometry(handle, index, &body);
  if (!geometry) {
    return;
  }
  // Negative sizes clamp to zero. Example: size (2, 0.1, 4) gives half extents (1, 0.05, 2) and a
  // margin of at most 0.025.
  const btVector3 half(std::max(size.x, 0.0f) / 2, std::max(size.y, 0.0f) / 2,
                       std::max(size.z, 0.0f) / 2);
  auto shape = std::make_unique<btBoxShape>(half);
  // Bullet's box margin lies inside the box; small boxes need a smaller one.
  shape->setMargin(std::min<btScalar>(shape->getMargin(), half.minAxis() * 0.5f));
  geometry->shape = std::move(shape);
  RefreshShape(*body, index);
}

void BulletSimulator::SetCylinder(PBodyHandle handle, int32_t index, float diameter, float height) {
  Body* body = nullptr;
  Geometry* geometry = FindGeometry(handle, index, &body);
  if (!geometry) {
    return;
  }
  // Bullet's capsule stands along its local Y axis with hemispherical ends. Its height argument is
  // the length between the end centres, so the total length is height plus diameter.
  geometry->shape =
      std::make_unique<btCapsuleShape>(std::max(diameter, 0.0f) / 2, std::max(height, 0.0f));
  RefreshShape(*body, index);
}

void BulletSimulator::SetGeometryTransform(PBodyHandle handle, int32_t index,
                                           const PQuaternion& rotation, const PVector3& position) {
  Body* body = nullptr;
  Geometry* geometry = FindGeometry(handle, index, &body);
  if (!geometry) {
    return;
  }
  // The rotation is normalised, or replaced by the identity if it is zero. The pose is relative to
  // the body.
  geometry->transform = btTransform(ToBtRotation(rotation), ToBt(position));
  RefreshShape(*body, index);
}

void BulletSimulator::SetMaterialIndex(PBodyHandle handle, int32_t index, int32_t material) {
  if (Geometry* geometry = FindGeometry(handle, index)) {
    geometry->material = material;
  }
}

// Returns -1 for an unknown body or index, just as AddGeometry reports failure.
int32_t BulletSimulator::GetMaterialIndex(PBodyHandle handle, int32_t index) const {
  const Body* body = Find(handle);
  if (!body || index < 0 || size_t(index) >= body->geometries.size()) {
    return -1;
  }
  return body->geometries[size_t(index)].material;
}

void BulletSimulator::UpdateBoundingInfo(PBodyHandle handle) {
  Body* body = Find(handle);
  if (!body) {
    return;
  }
  // This recalculates the bounding box that RefreshShape left stale after shape edits. The world's
  // cached box is updated only while the body is in the world.
  body->compound->recalculateLocalAabb();
  if (body->inWorld) {
    m_world->updateSingleAabb(body->rigid.get());
  }
}

// ---- mass ----

void BulletSimulator::ApplyMass(Body& body) {
  // A positive mass makes the body dynamic with the stored inertia. Zero makes it static, with
  // zero mass props and velocities cleared so no motion remains. updateInertiaTensor then derives
  // the world-space inverse inertia from the new values and the current rotation.
  btRigidBody& rigid = *body.rigid;
  const bool wasStatic = rigid.isStaticObject();
  if (body.mass > 0) {
    rigid.setCollisionFlags(rigid.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    rigid.setMassProps(body.mass, body.inertia);
  } else {
    rigid.setCollisionFlags(rigid.getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    rigid.setMassProps(0, btVector3(0, 0, 0));
    rigid.setLinearVelocity(btVector3(0, 0, 0));
    rigid.setAngularVelocity(btVector3(0, 0, 0));
  }
  rigid.updateInertiaTensor();
  if (wasStatic != rigid.isStaticObject()) {
    // The world files static and moving bodies apart; a shapeless body joins
    // or leaves it with its mass.
    body.readd = body.inWorld;
    RequestWorldUpdate(body);
  }
}

void BulletSimulator::SetInertiaTensor(PBodyHandle handle, const PVector3& inertia) {
  Body* body = Find(handle);
  if (!body || body->type == EBodyType::kAnimated) {
    return;
  }
  // The inertia is kept even while the mass is zero, and takes effect once a positive mass is set.
  body->inertia = ToBt(inertia);
  ApplyMass(*body);
}

void BulletSimulator::SetMass(PBodyHandle handle, float mass) {
  Body* body = Find(handle);
  if (!body || body->type == EBodyType::kAnimated) {
    return;
  }
  // Any mass of zero or below, for example -3, becomes 0 and makes the body static.
  body->mass = mass > 0 ? mass : 0;
  ApplyMass(*body);
}

float BulletSimulator::GetMass(PBodyHandle handle) const {
  const Body* body = Find(handle);
  return body ? body->mass : 0;
}

void BulletSimulator::SetLinearDamping(PBodyHandle handle, float damping) {
  if (Body* body = Find(handle)) {
    // The damping is clamped to [0, 1] and stored on the body only, without touching the Bullet
    // body here.
    body->linearDamping = std::clamp(damping, 0.0f, 1.0f);
  }
}

void BulletSimulator::SetAngularDamping(PBodyHandle handle, float damping) {
  if (Body* body = Find(handle)) {
    body->angularDamping = std::clamp(damping, 0.0f, 1.0f);
  }
}

// ---- pose and motion ----

void BulletSimulator::SetPos(PBodyHandle handle, const PVector3& position) {
  Body* body = Find(handle);
  if (!body) {
    return;
  }
  btRigidBody& rigid = *body->rigid;
  btTransform transform = rigid.getWorldTransform();
  const btVector3 origin = ToBt(position);
  // An exactly equal position returns early, so it neither wakes the body nor updates its bounding
  // box.
  if (transform.getOrigin() == origin) {
    return;
  }
  transform.setOrigin(origin);
  rigid.setWorldTransform(transform);
  // A placed animated body keeps its previous pose, from which the step
  // derives the velocity it pushes with.
  if (body->type != EBodyType::kAnimated || body->createdAtStep == m_stepCount) {
    rigid.setInterpolationWorldTransform(transform);
  }
  // A static body stays asleep, as Bullet files it: awake, it would keep its
  // resting neighbours' contacts in every step.
  if (body->IsDynamic()) {
    rigid.activate(true);
  }
  if (body->inWorld) {
    m_world->updateSingleAabb(&rigid);
  }
}

// An unknown handle gives a default vector.
PVector3 BulletSimulator::GetPos(PBodyHandle handle) const {
  const Body* body = Find(handle);
  return body ? FromBt(body->rigid->getWorldTransform().getOrigin()) : PVector3();
}

void BulletSimulator::SetRotation(PBodyHandle handle, const PQuaternion& rotation) {
  Body* body = Find(handle);
  if (!body) {
    return;
  }
  // The pose copied back to the game object comes back here unchanged; it
  // must not wake a sleeping body.
  if (GetRotationQ(handle) == rotation) {
    return;
  }
  btRigidBody& rigid = *body->rigid;
  btTransform transform = rigid.getWorldTransform();
  const btQuaternion q = ToBtRotation(rotation);
  transform.setRotation(q);
  rigid.setWorldTransform(transform);
  if (body->type != EBodyType::kAnimated || body->createdAtStep == m_stepCount) {
    rigid.setInterpolationWorldTransform(transform);
  }
  if (body->type != EBodyType::kAnimated) {
    // The world inertia depends on the rotation, so it is recomputed for bodies that carry mass
    // props.
    rigid.updateInertiaTensor();
  }
  if (body->IsDynamic()) {
    rigid.activate(true);
  }
  if (body->inWorld) {
    m_world->updateSingleAabb(&rigid);
  }
}

PQuaternion BulletSimulator::GetRotationQ(PBodyHandle handle) const {
  const Body* body = Find(handle);
  if (!body) {
    return {};
  }
  const btQuaternion q = body->rigid->getWorldTransform().getRotation();
  return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}

// The basis columns are the body's local axes expressed in world space. An unknown handle returns
// a default-constructed result.
PBodyTransform BulletSimulator::GetTransform(PBodyHandle handle) const {
  PBodyTransform result;
  if (const Body* body = Find(handle)) {
    const btTransform& transform = body->rigid->getWorldTransform();
    const btMatrix3x3& basis = transform.getBasis();
    result.axisX = FromBt(basis.getColumn(0));
    result.axisY = FromBt(basis.getColumn(1));
    result.axisZ = FromBt(basis.getColumn(2));
    result.position = FromBt(transform.getOrigin());
  }
  return result;
}

// Only dynamic bodies take a velocity. Setting one wakes the body so the next step moves it.
void BulletSimulator::SetVelocity(PBodyHandle handle, const PVector3& velocity) {
  Body* body = Find(handle);
  if (body && body->IsDynamic()) {
    body->rigid->setLinearVelocity(ToBt(velocity));
    body->rigid->activate(true);
  }
}

PVector3 BulletSimulator::GetVelocity(PBodyHandle handle) const {
  const Body* body = Find(handle);
  return body ? FromBt(body->rigid->getLinearVelocity()) : PVector3();
}

PVector3 BulletSimulator::GetAngularVelocity(PBodyHandle handle) const {
  const Body* body = Find(handle);
  return body ? FromBt(body->rigid->getAngularVelocity()) : PVector3();
}

// The angular velocity is the world inverse inertia times the momentum. It is refreshed first so
// it matches the current rotation. Example: an inverse inertia of 0.5 on each axis and momentum
// (0,4,0) give (0,2,0).
void BulletSimulator::SetAngularMomentum(PBodyHandle handle, const PVector3& momentum) {
  Body* body = Find(handle);
  if (body && body->IsDynamic()) {
    body->rigid->updateInertiaTensor();
    body->rigid->setAngularVelocity(body->rigid->getInvInertiaTensorWorld() * ToBt(momentum));
    body->rigid->activate(true);
  }
}

// The offset is measured from the centre of mass, and the result is the linear velocity plus the
// angular velocity crossed with the offset.
PVector3 BulletSimulator::GetVelocityAtPoint(PBodyHandle handle, const PVector3& offset) const {
  const Body* body = Find(handle);
  return body ? FromBt(body->rigid->getVelocityInLocalPoint(ToBt(offset))) : PVector3();
}

void BulletSimulator::ApplyImpulse(PBodyHandle handle, const PVector3& impulse,
                                   const PVector3& worldPoint) {
  Body* body = Find(handle);
  if (!body || !body->IsDynamic()) {
    return;
  }
  btRigidBody& rigid = *body->rigid;
  rigid.activate(true);
  // Bullet wants the point relative to the centre of mass, so the world point is converted.
  rigid.applyImpulse(ToBt(impulse), ToBt(worldPoint) - rigid.getCenterOfMassPosition());
}

void BulletSimulator::SetForce(PBodyHandle handle, const PVector3& force,
                               const PVector3& worldPoint) {
  // The force is only stored here and the body is listed as driven. Nothing is applied to the
  // Bullet body in this call.
  if (Body* body = Find(handle)) {
    body->force = ToBt(force);
    body->forcePoint = ToBt(worldPoint);
    List(&m_driven, body);
  }
}

void BulletSimulator::SetTorque(PBodyHandle handle, const PVector3& torque) {
  if (Body* body = Find(handle)) {
    body->torque = ToBt(torque);
    List(&m_driven, body);
  }
}

// ---- identity and activity ----

void BulletSimulator::SetUserData(PBodyHandle handle, uint64_t data) {
  if (Body* body = Find(handle)) {
    body->userData = data;
  }
}

uint64_t BulletSimulator::GetUserData(PBodyHandle handle) const {
  const Body* body = Find(handle);
  return body ? body->userData : 0;
}

void BulletSimulator::SetCollisionID(PBodyHandle handle, int32_t id) {
  Body* body = Find(handle);
  // Ids outside 0..kMaxCollisionId and unchanged ids are ignored. A body in the world must be
  // re-added so the new id takes effect; otherwise the id is just stored.
  if (!body || id < 0 || id > kMaxCollisionId || body->collisionId == id) {
    return;
  }
  body->collisionId = id;
  if (body->inWorld) {
    body->readd = true;
    RequestWorldUpdate(*body);
  }
}

int32_t BulletSimulator::GetCollisionID(PBodyHandle handle) const {
  const Body* body = Find(handle);
  return body ? body->collisionId : 0;
}

void BulletSimulator::Active(PBodyHandle handle, bool active) {
  Body* body = Find(handle);
  // Only a real change requests a world update.
  if (!body || body->active == active) {
    return;
  }
  body->active = active;
  RequestWorldUpdate(*body);
}

bool BulletSimulator::IsActive(PBodyHandle handle) const {
  const Body* body = Find(handle);
  return body && body->active;
}

// ---- controllers and sensors ----

void BulletSimulator::AddController(PBodyHandle handle, IPhysicsController* callback,
                                    int32_t period) {
  // A null callback is ignored, and a negative period becomes 0. The same callback may be added
  // twice, and RemoveController then drops every entry for it. Animated bodies already had
  // deactivation disabled when they were created.
  Body* body = Find(handle);
  if (!body || !callback) {
    return;
  }
  Controller controller;
  controller.callback = callback;
  controller.period = std::max(0, period);
  body->controllers.push_back(controller);
  List(&m_driven, body);
  // Its forces act every step, so the body never sleeps.
  if (body->type != EBodyType::kAnimated) {
    body->rigid->setActivationState(DISABLE_DEACTIVATION);
  }
}

void BulletSimulator::RemoveController(PBodyHandle handle, IPhysicsController* callback) {
  if (Body* body = Find(handle)) {
    // The body stays in m_driven, and keeps its activation state, after its controllers are
    // removed.
    std::erase_if(body->controllers,
                  [callback](const Controller& c) { return c.callback == callback; });
  }
}

// The first unused slot is reused, so sensor indices stay small and stable. Only a new slot lists
// the body for sensing. Each call marks the fan grouping stale.
int32_t BulletSimulator::AddSensor(PBodyHandle handle) {
  Body* body = Find(handle);
  if (!body) {
    return -1;
  }
  body->sensorGroupsStale = true;
  for (size_t i = 0; i < body->sensors.size(); ++i) {
    if (!body->sensors[i].used) {
      body->sensors[i] = Sensor{};
      return int32_t(i);
    }
  }
  body->sensors.emplace_back();
  List(&m_sensing, body);
  return int32_t(body->sensors.size() - 1);
}

// The slot is kept rather than erased, so other sensors' indices do not shift. Removing the same
// sensor twice is harmless.
void BulletSimulator::RemoveSensor(PBodyHandle handle, int32_t sensor) {
  Body* body = Find(handle);
  if (!body || sensor < 0 || size_t(sensor) >= body->sensors.size()) {
    return;
  }
  // A line of no length is skipped by the sensor pass.
  body->sensors[size_t(sensor)] = Sensor{};
  body->sensors[size_t(sensor)].used = false;
  body->sensorGroupsStale = true;
}

// Start and line are in body space. Example: start (0,1,0) and line (0,-2,0) give a local end of
// (0,-1,0) and a length of 2. A near-zero line never casts. Grouping becomes stale because fans
// join consecutive sensors with equal starts.
void BulletSimulator::SetLineSensor(PBodyHandle handle, int32_t sensor, const PVector3& start,
                                    const PVector3& line) {
  Body* body = Find(handle);
  if (!body || sensor < 0 || size_t(sensor) >= body->sensors.size() ||
      !body->sensors[size_t(sensor)].used) {
    return;
  }
  Sensor& set = body->sensors[size_t(sensor)];
  // The last step's result stands until the next; it is made from the old
  // line.
  if (set.pending) {
    CastLine(*body, set, {});
  }
  const btVector3 bodyLine = ToBt(line);
  set.start = ToBt(start);
  set.localEnd = set.start + bodyLine;
  set.length = bodyLine.length();
  set.casts = !bodyLine.fuzzyZero();
  body->sensorGroupsStale = true;
}

// A deferred line is cast on first read against the terrain fan only, since it gets an empty
// object list. The index is not checked against the used flag.
PSensorResult BulletSimulator::GetSensorResult(PBodyHandle handle, int32_t sensor) const {
  const Body* body = Find(handle);
  if (!body || sensor < 0 || size_t(sensor) >= body->sensors.size()) {
    return {};
  }
  const Sensor& read = body->sensors[size_t(sensor)];
  if (read.pending) {
    CastLine(*body, read, {});
  }
  return read.result;
}

}  // namespace physics_bullet
