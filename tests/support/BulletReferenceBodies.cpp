/*
 * Builds the reference static bodies in a Bullet world made of the default collision
 * configuration, a dispatcher, a tree broadphase and a sequential solver. Each position gets a
 * mass-zero body whose compound holds one capsule, and each Body owns its capsule, compound and
 * rigid body. RemoveAll takes them out in the order they were added, and the destructor calls it
 * so the world is emptied while its own members still exist.
 */
#include "support/BulletReferenceBodies.h"

#include <btBulletDynamicsCommon.h>

namespace {

class BulletReferenceStaticBodies final : public IReferenceStaticBodies {
 public:
  // Members are built in declaration order, so the dispatcher and the world given in this list
  // receive parts that already exist.
  BulletReferenceStaticBodies(const std::vector<PVector3>& positions, float radius, float height)
      : m_dispatcher(&m_configuration),
        m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_configuration) {
    m_bodies.reserve(positions.size());
    for (const PVector3& p : positions) {
      Body body;
      body.capsule = std::make_unique<btCapsuleShape>(radius, height);
      body.compound = std::make_unique<btCompoundShape>();
      body.compound->addChildShape(btTransform::getIdentity(), body.capsule.get());
      // Mass zero and no motion state make the body static.
      btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, body.compound.get());
      info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
      body.rigid = std::make_unique<btRigidBody>(info);
      m_world.addRigidBody(body.rigid.get());
      m_bodies.push_back(std::move(body));
    }
  }

  ~BulletReferenceStaticBodies() override { RemoveAll(); }

  void RemoveAll() override {
    // Each body leaves the world before it is freed, and is freed before the compound and capsule
    // it refers to.
    for (Body& body : m_bodies) {
      m_world.removeRigidBody(body.rigid.get());
      body.rigid.reset();
      body.compound.reset();
      body.capsule.reset();
    }
    m_bodies.clear();
  }

 private:
  struct Body {
    std::unique_ptr<btCapsuleShape> capsule;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rigid;
  };

  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btDiscreteDynamicsWorld m_world;
  std::vector<Body> m_bodies;
};

}  // namespace

std::unique_ptr<IReferenceStaticBodies> CreateBulletReferenceStaticBodies(
    const std::vector<PVector3>& positions, float capsuleRadius, float capsuleHeight) {
  return std::make_unique<BulletReferenceStaticBodies>(positions, capsuleRadius, capsuleHeight);
}
