/*
 * Builds two Bullet reference scenes on one kind of ground: a world of box bodies that tests push,
 * step and cast rays against, and a four-wheeled raycast vehicle driven by its rear wheels. Both
 * inherit ReferenceGround privately, which owns the world, its parts, copies of the terrain arrays
 * and the static mesh body. A scene's constructor adds its own bodies after the ground exists, and
 * its destructor takes them out before ReferenceGround's destructor removes the ground and the
 * world is deleted. Each Step advances the world by exactly the time given, in one step.
 */
#include "support/BulletReferenceWorld.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

namespace {

// Used only to turn AddBox's per-step damping into the per-second damping Bullet takes.
constexpr float kStepsPerSecond = 150;

// The body's world-transform origin, narrowed to float whatever btScalar is.
PVector3 OriginOf(const btRigidBody& body) {
  const btVector3& p = body.getWorldTransform().getOrigin();
  return {float(p.x()), float(p.y()), float(p.z())};
}

// A bare Bullet world with gravity and a static BVH triangle-mesh ground made
// of copies of the terrain arrays: what both reference scenes stand on.
class ReferenceGround {
 protected:
  // The terrain is copied first so that the mesh interface below points into arrays this object
  // owns and never resizes; both arrays must hold at least one element, since the address of the
  // first is taken.
  ReferenceGround(const std::vector<PVector4>& vertices,
                  const std::vector<PTerrainTriangle>& triangles, const PVector3& gravity,
                  float friction, float restitution)
      : m_vertices(vertices), m_triangles(triangles) {
    // The dispatcher and then the world are made here, after the configuration, broadphase and
    // solver members they are handed have been built.
    m_dispatcher = std::make_unique<btCollisionDispatcher>(&m_configuration);
    m_world = std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), &m_broadphase,
                                                        &m_solver, &m_configuration);
    m_world->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    // Bounds are updated for the bodies that are awake, as the game's world
    // does: a sleeping body does not move.
    m_world->setForceUpdateAllAabbs(false);
    // Bullet reads each triangle's three indices and each vertex's x, y and z through strides of
    // the whole structs, so the fourth vertex component and anything else in a triangle are
    // stepped over.
    m_mesh = std::make_unique<btTriangleIndexVertexArray>(
        int(m_triangles.size()), &m_triangles[0].indices[0], int(sizeof(PTerrainTriangle)),
        int(m_vertices.size()), &m_vertices[0].x, int(sizeof(PVector4)));
    // True asks for quantized bounding-box compression in the mesh's tree.
    m_groundShape = std::make_unique<btBvhTriangleMeshShape>(m_mesh.get(), true);
    // Mass zero and no motion state make the ground static.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, m_groundShape.get());
    info.m_friction = friction;
    info.m_restitution = restitution;
    m_ground = std::make_unique<btRigidBody>(info);
    m_world->addRigidBody(m_ground.get());
  }

  // The scene removes its own bodies first; the world outlives them.
  ~ReferenceGround() { m_world->removeRigidBody(m_ground.get()); }

  // With zero substeps Bullet takes one step of exactly the given length, with no fixed-step
  // accumulator or interpolation.
  void StepWorld(float step) { m_world->stepSimulation(step, 0, step); }

  // Declared in this order so that, at destruction, the ground body goes before its shape, the
  // shape before its mesh, the mesh before these arrays, and the world before its solver,
  // broadphase and dispatcher.
  std::vector<PVector4> m_vertices;
  std::vector<PTerrainTriangle> m_triangles;
  btDefaultCollisionConfiguration m_configuration;
  std::unique_ptr<btCollisionDispatcher> m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  std::unique_ptr<btDiscreteDynamicsWorld> m_world;
  std::unique_ptr<btTriangleIndexVertexArray> m_mesh;
  std::unique_ptr<btBvhTriangleMeshShape> m_groundShape;
  std::unique_ptr<btRigidBody> m_ground;
};

class BulletReferenceWorld final : public IReferenceWorld, private ReferenceGround {
 public:
  BulletReferenceWorld(const std::vector<PVector4>& vertices,
                       const std::vector<PTerrainTriangle>& triangles, const PVector3& gravity,
                       float friction, float restitution)
      : ReferenceGround(vertices, triangles, gravity, friction, restitution) {}

  // Runs before m_boxes and the base are destroyed, so each box leaves the world while the world
  // still exists and before its body is freed.
  ~BulletReferenceWorld() override {
    for (auto& box : m_boxes) {
      m_world->removeRigidBody(box.body.get());
    }
  }

  // Bullet's box takes half extents, so size is the full edge length: a size of (2, 4, 6) gives
  // half extents (1, 2, 3). The box sits alone at the compound's origin, so its own inertia serves
  // the compound. Returns the index the other methods take.
  size_t AddBox(const PVector3& size, float mass, const PVector3& position, float friction,
                float restitution) override {
    Box box;
    box.shape = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) / 2);
    box.compound = std::make_unique<btCompoundShape>();
    box.compound->addChildShape(btTransform::getIdentity(), box.shape.get());
    btVector3 inertia;
    box.shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, box.compound.get(), inertia);
    info.m_friction = friction;
    info.m_restitution = restitution;
    // Bullet scales velocity each step by (1 - damping) raised to the step's seconds, so at steps
    // of 1/150 s these keep 0.999 of linear and 0.9975 of angular velocity per step; the
    // per-second values come to about 0.139 and 0.313.
    info.m_linearDamping = 1 - std::pow(1 - 0.001f, kStepsPerSecond);
    info.m_angularDamping = 1 - std::pow(1 - 0.0025f, kStepsPerSecond);
    info.m_startWorldTransform.setOrigin(btVector3(position.x, position.y, position.z));
    box.body = std::make_unique<btRigidBody>(info);
    m_world->addRigidBody(box.body.get());
    m_boxes.push_back(std::move(box));
    return m_boxes.size() - 1;
  }

  // activate(true) wakes a sleeping box, which would otherwise neither move nor have its bounds
  // updated.
  void SetVelocity(size_t box, const PVector3& v) override {
    m_boxes[box].body->setLinearVelocity(btVector3(v.x, v.y, v.z));
    m_boxes[box].body->activate(true);
  }

  PVector3 GetPosition(size_t box) const override { return OriginOf(*m_boxes[box].body); }

  void Step(float step) override { StepWorld(step); }

  // Closest hit along the segment against the ground and every box; with no hit the RayHit comes
  // back as constructed.
  RayHit CastRay(const PVector3& from, const PVector3& to) const override {
    const btVector3 start(from.x, from.y, from.z), end(to.x, to.y, to.z);
    btCollisionWorld::ClosestRayResultCallback ray(start, end);
    m_world->rayTest(start, end, ray);
    RayHit hit;
    if (!ray.hasHit()) {
      return hit;
    }
    // The normal is made unit and turned to face against the ray: a ray from (0, 0, 10) down to
    // (0, 0, 0) whose hit reports (0, 0, -1) gets (0, 0, 1).
    btVector3 normal = ray.m_hitNormalWorld.normalized();
    if (normal.dot(end - start) > 0) {
      normal = -normal;
    }
    // The fraction runs from 0 at from to 1 at to.
    hit.fraction = float(ray.m_closestHitFraction);
    hit.normal = {float(normal.x()), float(normal.y()), float(normal.z())};
    const btVector3& p = ray.m_hitPointWorld;
    hit.point = {float(p.x()), float(p.y()), float(p.z())};
    // A linear search over the boxes; a hit on the ground matches none and leaves box as RayHit
    // has it.
    for (size_t i = 0; i < m_boxes.size(); ++i) {
      if (ray.m_collisionObject == m_boxes[i].body.get()) {
        hit.box = int(i);
      }
    }
    return hit;
  }

 private:
  struct Box {
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
  };

  std::vector<Box> m_boxes;
};

}  // namespace

// The terrain arrays are copied, so the caller may change or free its own afterwards.
std::unique_ptr<IReferenceWorld> CreateBulletReferenceWorld(
    const std::vector<PVector4>& vertices, const std::vector<PTerrainTriangle>& triangles,
    const PVector3& gravity, float groundFriction, float groundRestitution) {
  return std::make_unique<BulletReferenceWorld>(vertices, triangles, gravity, groundFriction,
                                                groundRestitution);
}

namespace {

// Bullet's default ground friction and restitution, which the vehicle's
// tuning was made on.
constexpr float kVehicleGroundFriction = 0.5f;
constexpr float kVehicleGroundRestitution = 0;

// A car of one box chassis on four raycast wheels, standing on the ground with the fixed friction
// and restitution above.
class BulletReferenceVehicle final : public IReferenceVehicle, private ReferenceGround {
 public:
  BulletReferenceVehicle(const std::vector<PVector4>& vertices,
                         const std::vector<PTerrainTriangle>& triangles, const PVector3& gravity,
                         const PVector3& position, float mass)
      : ReferenceGround(vertices, triangles, gravity, kVehicleGroundFriction,
                        kVehicleGroundRestitution) {
    // Half extents, so the chassis measures 4 by 1.8 by 0.6, longest along x.
    m_chassisShape = std::make_unique<btBoxShape>(btVector3(2.0f, 0.9f, 0.3f));
    btVector3 inertia;
    m_chassisShape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, m_chassisShape.get(), inertia);
    info.m_startWorldTransform.setOrigin(btVector3(position.x, position.y, position.z));
    m_chassis = std::make_unique<btRigidBody>(info);
    // The chassis never sleeps, so the vehicle action keeps acting on it and its bounds keep
    // updating even at rest.
    m_chassis->setActivationState(DISABLE_DEACTIVATION);
    m_world->addRigidBody(m_chassis.get());

    m_raycaster = std::make_unique<btDefaultVehicleRaycaster>(m_world.get());
    m_vehicle = std::make_unique<btRaycastVehicle>(m_tuning, m_chassis.get(), m_raycaster.get());
    // Right is y, up is z and forward is x, matching the down direction, the axle and the wheel
    // positions below.
    m_vehicle->setCoordinateSystem(1, 2, 0);
    m_world->addAction(m_vehicle.get());
    const btVector3 down(0, 0, -1), axle(0, -1, 0);
    // Wheels 0 and 1 sit at x = 1.3, the front pair, and wheels 2 and 3 at x = -1.3, the rear pair
    // that SetEngineForce drives.
    const float x[4] = {1.3f, 1.3f, -1.3f, -1.3f}, y[4] = {0.9f, -0.9f, 0.9f, -0.9f};
    for (int i = 0; i < 4; ++i) {
      // The arguments after the axle are the suspension rest length and the wheel radius; i < 2
      // marks the front wheels.
      btWheelInfo& wheel = m_vehicle->addWheel(btVector3(x[i], y[i], -0.1f), down, axle, 0.4f,
                                               0.35f, m_tuning, i < 2);
      // addWheel copies the tuning into each wheel, so these settings override it wheel by wheel.
      wheel.m_suspensionStiffness = 20;
      wheel.m_wheelsDampingRelaxation = 2.3f;
      wheel.m_wheelsDampingCompression = 4.4f;
      wheel.m_frictionSlip = 1000;
    }
  }

  // Removes the action before the chassis it acts on, while the world still exists.
  ~BulletReferenceVehicle() override {
    m_world->removeAction(m_vehicle.get());
    m_world->removeRigidBody(m_chassis.get());
  }

  // Only the rear wheels get force, and each keeps it until it is set again.
  void SetEngineForce(float force) override {
    m_vehicle->applyEngineForce(force, 2);
    m_vehicle->applyEngineForce(force, 3);
  }

  PVector3 GetPosition() const override { return OriginOf(*m_chassis); }

  // The magnitude of the whole linear velocity, its vertical part included.
  float GetSpeed() const override { return float(m_chassis->getLinearVelocity().length()); }

  void Step(float step) override { StepWorld(step); }

 private:
  std::unique_ptr<btBoxShape> m_chassisShape;
  std::unique_ptr<btRigidBody> m_chassis;
  btRaycastVehicle::btVehicleTuning m_tuning;
  std::unique_ptr<btDefaultVehicleRaycaster> m_raycaster;
  std::unique_ptr<btRaycastVehicle> m_vehicle;
};

}  // namespace

std::unique_ptr<IReferenceVehicle> CreateBulletReferenceVehicle(
    const std::vector<PVector4>& vertices, const std::vector<PTerrainTriangle>& triangles,
    const PVector3& gravity, const PVector3& position, float mass) {
  return std::make_unique<BulletReferenceVehicle>(vertices, triangles, gravity, position, mass);
}
