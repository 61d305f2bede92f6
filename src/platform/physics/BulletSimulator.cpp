/*
 * Runs the physics on Bullet: a world with its own dispatcher, overlap filter and island manager;
 * a terrain shape whose triangles come from a game-supplied query; and tables of collision
 * responses and materials. Broadphase pairs pass KitFilter (ShouldMeet), then NearCallback, which
 * names the body a terrain query is for and lets Bullet make contacts, where ContactAdded combines
 * materials. NearCallback then collects reports as the pair's response asks. Each step runs
 * controllers, steps Bullet, damps, runs sensors and dispatches reports. World changes asked for
 * during a step wait in m_pending until after it. Terrain triangle bounds are cached per answer,
 * and kept boxes let a body with sensors reuse a filtered triangle list for several steps.
 */
#include "platform/physics/BulletSimulator.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace physics_bullet {

namespace {

// Contact points closer than this count as touching for the reports.
constexpr btScalar kTouchDistance = 0.01f;
// The terrain's bounds for the broadphase: it meets every body, and the
// terrain query decides what is under it.
constexpr btScalar kTerrainExtent = 1e7f;

// Each step's dispatcher knows its simulator, so the near callback can tell
// the terrain which body it is colliding.
class KitDispatcher : public btCollisionDispatcher {
 public:
  // NearCallback casts the world's dispatcher to this type to find the simulator; the constructor
  // makes sure it is one.
  KitDispatcher(btCollisionConfiguration* configuration, BulletSimulator* simulator)
      : btCollisionDispatcher(configuration), m_simulator(simulator) {}
  BulletSimulator* GetSimulator() const { return m_simulator; }

 private:
  BulletSimulator* m_simulator;
};

// Pairs that ShouldMeet refuses never become broadphase pairs, so they cost no narrow phase.
class KitFilter : public btOverlapFilterCallback {
 public:
  explicit KitFilter(const BulletSimulator* simulator) : m_simulator(simulator) {}
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0,
                               btBroadphaseProxy* proxy1) const override {
    return m_simulator->ShouldMeet(static_cast<const btCollisionObject*>(proxy0->m_clientObject),
                                   static_cast<const btCollisionObject*>(proxy1->m_clientObject));
  }

 private:
  const BulletSimulator* m_simulator;
};

void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                  const btDispatcherInfo& info) {
  BulletSimulator* simulator = static_cast<KitDispatcher&>(dispatcher).GetSimulator();
  const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  Body* bodyA = OwnerOf(a)->body;
  Body* bodyB = OwnerOf(b)->body;
  // The query body is set only when exactly one side has no Body, as with the terrain. Example:
  // terrain against a car names the car; two bodies name none. It is cleared afterwards so later
  // queries do not see it.
  simulator->SetQueryBody(!bodyA ? bodyB : !bodyB ? bodyA : nullptr);
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
  simulator->SetQueryBody(nullptr);
  const int32_t response = simulator->ResponseBetween(a, b);
  // A pair at rest (both asleep) is not simulated and not reported.
  if (!pair.m_algorithm || response == kResponseImpulse || !dispatcher.needsCollision(a, b)) {
    return;
  }
  simulator->CollectPairReports(pair.m_algorithm, response);
}

// Bullet calls this for contacts on objects flagged CF_CUSTOM_MATERIAL_CALLBACK, as the terrain
// object is; objects without an owner keep Bullet's friction and restitution.
bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapA, int partA,
                  int indexA, const btCollisionObjectWrapper* wrapB, int partB, int indexB) {
  const btCollisionObject* a = wrapA->getCollisionObject();
  const btCollisionObject* b = wrapB->getCollisionObject();
  if (const CollisionOwner* owner = OwnerOf(a)) {
    owner->simulator->CombineMaterials(point, a, indexA, b, indexB);
  }
  return true;
}

}  // namespace

// ---- terrain ----

TerrainShape::TerrainShape(BulletSimulator* simulator) : m_simulator(simulator) {
  // A concave-mesh type makes Bullet ask for triangles through processAllTriangles.
  m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
}

void TerrainShape::getAabb(const btTransform&, btVector3& aabbMin, btVector3& aabbMax) const {
  aabbMin.setValue(-kTerrainExtent, -kTerrainExtent, -kTerrainExtent);
  aabbMax.setValue(kTerrainExtent, kTerrainExtent, kTerrainExtent);
}

// The terrain object keeps its identity transform, so Bullet's box is already in world space.
void TerrainShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                       const btVector3& aabbMax) const {
  m_simulator->QueryTerrain(callback, aabbMin, aabbMax);
}

void BulletSimulator::QueryTerrain(btTriangleCallback* callback, const btVector3& aabbMin,
                                   const btVector3& aabbMax) {
  // A car's few boxes each keep theirs.
  constexpr size_t kShapesKept = 4;
  // Bodies with sensors get kShapesKept kept slots on their first query; others pass an empty span
  // and are filtered plainly.
  Body* body = m_queryBody;
  if (body && body->shapeTerrain.empty() && !body->sensors.empty()) {
    body->shapeTerrain.resize(kShapesKept);
  }
  const PTerrainAnswer answer =
      body ? FindTerrainTriangles(aabbMin, aabbMax, &m_collidedTriangles, body->shapeTerrain)
           : FindTerrainTriangles(aabbMin, aabbMax, &m_collidedTriangles);
  for (const int32_t t : m_collidedTriangles) {
    btVector3 corners[3];
    TriangleCorners(answer, t, corners);
    // t is passed as the triangle index, the index MaterialOf looks up in m_terrainTriangles.
    callback->processTriangle(corners, 0, t);
  }
}

PTerrainAnswer BulletSimulator::FindTerrainTriangles(const btVector3& aabbMin,
                                                     const btVector3& aabbMax,
                                                     std::vector<int32_t>* found,
                                                     std::span<KeptTriangles> kept) {
  found->clear();
  PTerrainAnswer answer;
  if (!m_terrainQuery) {
    return answer;
  }
  // A query without a body passes handle 0. The answer's triangles are kept for MaterialOf until
  // the next query.
  m_terrainQuery(FromBt(aabbMin), FromBt(aabbMax), m_queryBody ? m_queryBody->handle : 0, &answer);
  m_terrainTriangles = answer.triangles;
  m_terrainTriangleCount = answer.triangles ? answer.triangleCount : 0;
  // Missing candidates, vertices or triangles leave found empty.
  if (!answer.candidates || !answer.vertices || m_terrainTriangleCount <= 0) {
    return answer;
  }
  const TriangleBounds* bounds = BoundsOf(answer).data();
  // Locals, which the pushes below cannot be taken to change: the loops keep
  // them in registers.
  const float boxMin[3] = {aabbMin.x(), aabbMin.y(), aabbMin.z()};
  const float boxMax[3] = {aabbMax.x(), aabbMax.y(), aabbMax.z()};
  if (kept.empty()) {
    TrianglesMeeting(answer, boxMin, boxMax, found);
    return answer;
  }
  const size_t count = size_t(std::max(0, answer.candidateCount));
  // A slot serves when the bounds are unchanged, the candidate list is the same element by
  // element, and the slot's grown box holds the query box on every axis.
  const auto holds = [&](const KeptTriangles& some) {
    bool inside = some.generation == m_boundsGeneration && some.candidates.size() == count &&
                  std::equal(answer.candidates, answer.candidates + count, some.candidates.begin());
    for (int axis = 0; axis < 3 && inside; ++axis) {
      inside = some.min[axis] <= boxMin[axis] && boxMax[axis] <= some.max[axis];
    }
    return inside;
  };
  auto use = std::find_if(kept.begin(), kept.end(), holds);
  if (use == kept.end()) {
    // A wheel or a car moves a few centimetres a step: the grown box holds
    // for several steps.
    constexpr float kKeptMargin = 0.5f;
    // Takes the slot filled longest ago; kept stamps a slot when it is filled, not when it is
    // used.
    use = std::min_element(
        kept.begin(), kept.end(),
        [](const KeptTriangles& x, const KeptTriangles& y) { return x.kept < y.kept; });
    use->generation = m_boundsGeneration;
    use->kept = ++m_keptCount;
    use->candidates.assign(answer.candidates, answer.candidates + count);
    for (int axis = 0; axis < 3; ++axis) {
      // Example: a query box spanning x 10 to 11 keeps 9.5 to 11.5, so a later box from 10.3 to
      // 11.3 still fits and reuses the list.
      use->min[axis] = boxMin[axis] - kKeptMargin;
      use->max[axis] = boxMax[axis] + kKeptMargin;
    }
    TrianglesMeeting(answer, use->min, use->max, &use->triangles);
  }
  // The slot's list is already unique and valid, so only the real box is tested.
  for (const int32_t t : use->triangles) {
    if (bounds[t].Meets(boxMin, boxMax)) {
      found->push_back(t);
    }
  }
  return answer;
}

void BulletSimulator::TrianglesMeeting(const PTerrainAnswer& answer, const float (&boxMin)[3],
                                       const float (&boxMax)[3], std::vector<int32_t>* found) {
  found->clear();
  // Candidates may repeat; each triangle is handed over once per query.
  if (m_triangleStamp.size() < size_t(m_terrainTriangleCount)) {
    m_triangleStamp.resize(size_t(m_terrainTriangleCount), 0);
  }
  // When the counter wraps to 0 it would match every untouched entry, so all stamps are cleared
  // and counting restarts at 1.
  if (++m_stamp == 0) {
    std::fill(m_triangleStamp.begin(), m_triangleStamp.end(), 0);
    m_stamp = 1;
  }
  // Bounds from BoundsOf, which FindTerrainTriangles has called for this answer first.
  const TriangleBounds* bounds = m_triangleBounds.data();
  uint32_t* stamps = m_triangleStamp.data();
  const uint32_t stamp = m_stamp;
  const uint32_t triangleCount = uint32_t(m_terrainTriangleCount);
  for (int32_t i = 0; i < answer.candidateCount; ++i) {
    // A negative index is out of range as unsigned.
    const uint32_t t = uint32_t(answer.candidates[i]);
    if (t >= triangleCount) {
      continue;
    }
    // Most candidates miss the box; a repeat of one that meets it meets it
    // again, so only those are looked up among the ones already handed over.
    const TriangleBounds& box = bounds[t];
    if (!box.Meets(boxMin, boxMax) || !box.Valid() || stamps[t] == stamp) {
      continue;
    }
    stamps[t] = stamp;
    found->push_back(int32_t(t));
  }
}

const std::vector<BulletSimulator::TriangleBounds>& BulletSimulator::BoundsOf(
    const PTerrainAnswer& answer) {
  // The cache key is the triangle and vertex arrays and their counts. Any change bumps
  // m_boundsGeneration, which makes every kept slot fail its check.
  if (answer.triangles == m_boundsTriangles && answer.vertices == m_boundsVertices &&
      answer.triangleCount == int32_t(m_triangleBounds.size()) &&
      answer.vertexCount == m_boundsVertexCount) {
    return m_triangleBounds;
  }
  ++m_boundsGeneration;
  m_boundsTriangles = answer.triangles;
  m_boundsVertices = answer.vertices;
  m_boundsVertexCount = answer.vertexCount;
  m_triangleBounds.resize(size_t(std::max(0, answer.triangleCount)));
  // Frees memory when the terrain shrinks.
  m_triangleBounds.shrink_to_fit();
  for (size_t t = 0; t < m_triangleBounds.size(); ++t) {
    TriangleBounds& box = m_triangleBounds[t];
    const PTerrainTriangle& triangle = answer.triangles[t];
    btVector3 low, high;
    bool valid = true;
    for (int c = 0; c < 3 && valid; ++c) {
      const int32_t v = triangle.indices[c];
      // A corner index outside the vertices makes the whole triangle invalid.
      valid = v >= 0 && v < answer.vertexCount;
      if (valid) {
        const PVector4& p = answer.vertices[v];
        const btVector3 corner(p.x, p.y, p.z);
        if (c == 0) {
          low = high = corner;
        } else {
          low.setMin(corner);
          high.setMax(corner);
        }
      }
    }
    if (!valid) {
      // An inverted box, with low x at +infinity and high x at -infinity, marks the triangle
      // invalid.
      low = btVector3(INFINITY, 0, 0);
      high = btVector3(-INFINITY, 0, 0);
    }
    for (int axis = 0; axis < 3; ++axis) {
      box.low[axis] = low[axis];
      box.high[axis] = high[axis];
    }
  }
  return m_triangleBounds;
}

// ---- world ----

namespace {

// Bullet's island pass over the moving bodies only: the same numbering of
// the dynamic bodies, the same marks on animated ones.
class KitIslands final : public btSimulationIslandManager {
 public:
  // Walks only the world's non-static rigid bodies in place of every collision object. Both passes
  // go in the same order, so dynamic body n gets union-find element n in each.
  explicit KitIslands(const btAlignedObjectArray<btRigidBody*>& bodies) : m_bodies(bodies) {}

  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
    int index = 0;
    for (int i = 0; i < m_bodies.size(); ++i) {
      btRigidBody* body = m_bodies[i];
      if (!body->isStaticOrKinematicObject()) {
        body->setIslandTag(index++);
      }
      // Kinematic bodies are reset here but get no island number.
      body->setCompanionId(-1);
      body->setHitFraction(1);
    }
    initUnionFind(index);
    // Joins the dynamic bodies that touch, by the island tags set above.
    findUnions(dispatcher, world);
  }

  void storeIslandActivationState(btCollisionWorld*) override {
    int index = 0;
    for (int i = 0; i < m_bodies.size(); ++i) {
      btRigidBody* body = m_bodies[i];
      if (!body->isStaticOrKinematicObject()) {
        // Each dynamic body takes its island's root as tag; m_sz keeps its index in the world's
        // object array.
        body->setIslandTag(getUnionFind().find(index));
        getUnionFind().getElement(index).m_sz = body->getWorldArrayIndex();
        body->setCompanionId(-1);
        ++index;
      } else {
        // Static and kinematic bodies are marked as in no island.
        body->setIslandTag(-1);
        body->setCompanionId(-2);
      }
    }
  }

 private:
  const btAlignedObjectArray<btRigidBody*>& m_bodies;
};

}  // namespace

KitWorld::KitWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                   btConstraintSolver* solver, btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {
  // The world owns its island manager and frees it as Bullet allocates.
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  // m_nonStaticRigidBodies is the world's own array, so the reference lives as long as the
  // manager.
  m_islandManager = new (btAlignedAlloc(sizeof(KitIslands), 16)) KitIslands(m_nonStaticRigidBodies);
}

void KitWorld::addRigidBody(btRigidBody* body) {
  btDiscreteDynamicsWorld::addRigidBody(body);
  // Static bodies never enter m_nonStaticRigidBodies, which KitIslands walks, so they get its
  // static marks here.
  if (body->isStaticObject()) {
    body->setIslandTag(-1);
    body->setCompanionId(-2);
  }
}

// Only active, non-kinematic moving bodies get new bounds; m_moved counts them.
void KitWorld::updateAabbs() {
  m_moved = 0;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isActive() && !body->isKinematicObject()) {
      updateSingleAabb(body);
      ++m_moved;
    }
  }
}

void KitWorld::saveKinematicState(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    // Sleeping kinematic bodies keep their saved state.
    if (body->isKinematicObject() && body->getActivationState() != ISLAND_SLEEPING) {
      body->saveKinematicState(timeStep);
    }
  }
}

BulletSimulator::BulletSimulator(const PPhysicsSizeInfo& sizes, const PVector3& gravity) {
  btDefaultCollisionConstructionInfo pools;
  // Bullet's pools for contact manifolds and collision algorithms both hold kPooledContacts.
  pools.m_defaultMaxPersistentManifoldPoolSize = kPooledContacts;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = kPooledContacts;
  m_configuration = std::make_unique<btDefaultCollisionConfiguration>(pools);
  auto dispatcher = std::make_unique<KitDispatcher>(m_configuration.get(), this);
  dispatcher->setNearCallback(NearCallback);
  m_dispatcher = std::move(dispatcher);
  m_broadphase = std::make_unique<btDbvtBroadphase>();
  m_filter = std::make_unique<KitFilter>(this);
  // Every new overlapping pair now goes through ShouldMeet.
  m_broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_filter.get());
  m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  m_world = std::make_unique<KitWorld>(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                       m_configuration.get());
  m_world->setGravity(ToBt(gravity));
  m_materials.resize(kMaxMaterials);
  // Every pair of ids starts with the impulse response.
  std::memset(m_table, kResponseImpulse, sizeof m_table);
  m_bodies.reserve(size_t(std::max(0, sizes.rigidBodies + sizes.rigidParticles)));
  m_terrainOwner.simulator = this;
  // Bullet keeps this callback in one global, shared by every world in the process.
  gContactAddedCallback = ContactAdded;
}

BulletSimulator::~BulletSimulator() {
  // Bodies still listed or doomed leave the world before it is destroyed.
  for (Body* body : m_order) {
    RemoveFromWorld(*body);
  }
  for (auto& body : m_doomed) {
    RemoveFromWorld(*body);
  }
  if (m_terrainObject) {
    m_world->removeCollisionObject(m_terrainObject.get());
  }
  // The world is destroyed first, while every other member still exists.
  m_world.reset();
}

void BulletSimulator::SetMaterial(int32_t index, float friction, float restitution) {
  // Out-of-range indices are ignored.
  if (index >= 0 && index < kMaxMaterials) {
    m_materials[size_t(index)] = {friction, restitution};
  }
}

void BulletSimulator::SetCollisionResponse(int32_t idA, int32_t idB, int32_t response) {
  if (idA < -1 || idA > kMaxCollisionId || idB < -1 || idB > kMaxCollisionId) {
    return;
  }
  // Ids from -1 to kMaxCollisionId are stored one higher, so -1 uses row 0, the row
  // ResponseBetween uses for the terrain. Example: (-1, 3) writes [0][4] and [4][0]. Only the low
  // two bits are kept.
  m_table[idA + 1][idB + 1] = int8_t(response & 3);
  m_table[idB + 1][idA + 1] = int8_t(response & 3);
}

int32_t BulletSimulator::GetCollisionResponse(int32_t idA, int32_t idB) const {
  if (idA < -1 || idA > kMaxCollisionId || idB < -1 || idB > kMaxCollisionId) {
    // An id out of range reads as ignore.
    return kResponseIgnore;
  }
  return m_table[idA + 1][idB + 1];
}

void BulletSimulator::SetCollisionCallback(PCollisionCallback callback) {
  m_collisionCallback = std::move(callback);
}

void BulletSimulator::SetCustomTerrainTriangleQuery(PTerrainQuery query) {
  m_terrainQuery = std::move(query);
  // Emptying the cache forces BoundsOf to rebuild on the next query.
  m_triangleBounds.clear();
  m_boundsTriangles = nullptr;
  m_boundsVertices = nullptr;
  // The terrain object is made once, with the first non-empty query. An empty query later leaves
  // it in the world, and its queries then find nothing.
  if (m_terrainQuery && !m_terrainObject) {
    m_terrainShape = std::make_unique<TerrainShape>(this);
    m_terrainObject = std::make_unique<btCollisionObject>();
    m_terrainObject->setCollisionShape(m_terrainShape.get());
    m_terrainObject->setUserPointer(&m_terrainOwner);
    m_terrainObject->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                       btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // Asleep, as Bullet keeps static bodies: resting bodies on it skip the
    // narrow phase.
    m_terrainObject->setActivationState(ISLAND_SLEEPING);
    // The object is in the static group and meets every group but the static one.
    m_world->addCollisionObject(m_terrainObject.get(), btBroadphaseProxy::StaticFilter,
                                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
  }
}

bool BulletSimulator::ShouldMeet(const btCollisionObject* a, const btCollisionObject* b) const {
  const Body* bodyA = OwnerOf(a)->body;
  const Body* bodyB = OwnerOf(b)->body;
  const bool immovableA = !bodyA || bodyA->IsImmovable();
  const bool immovableB = !bodyB || bodyB->IsImmovable();
  // Two immovable objects never meet; the terrain counts as immovable.
  if (immovableA && immovableB) {
    return false;
  }
  // Two particles never meet.
  if (bodyA && bodyB && bodyA->particle && bodyB->particle) {
    return false;
  }
  return ResponseBetween(a, b) != kResponseIgnore;
}

int32_t BulletSimulator::ResponseBetween(const btCollisionObject* a,
                                         const btCollisionObject* b) const {
  const Body* bodyA = OwnerOf(a)->body;
  const Body* bodyB = OwnerOf(b)->body;
  // A collision id is offset by one, and an object without a Body reads row or column 0.
  return m_table[bodyA ? bodyA->collisionId + 1 : 0][bodyB ? bodyB->collisionId + 1 : 0];
}

int32_t BulletSimulator::MaterialOf(const btCollisionObject* object, int32_t index) const {
  const Body* body = OwnerOf(object)->body;
  if (!body) {
    // On the terrain, the index is a triangle of the latest answer; out of range gives material 0.
    return index >= 0 && index < m_terrainTriangleCount ? m_terrainTriangles[index].materialIndex
                                                        : 0;
  }
  if (body->geometries.empty()) {
    return 0;
  }
  // A geometry index out of range falls back to the first geometry.
  const size_t i = index >= 0 && size_t(index) < body->geometries.size() ? size_t(index) : 0;
  return body->geometries[i].material;
}

void BulletSimulator::CombineMaterials(btManifoldPoint& point, const btCollisionObject* a,
                                       int32_t indexA, const btCollisionObject* b,
                                       int32_t indexB) const {
  const int32_t ma = MaterialOf(a, indexA), mb = MaterialOf(b, indexB);
  const Material& first = m_materials[size_t(std::clamp(ma, 0, kMaxMaterials - 1))];
  const Material& second = m_materials[size_t(std::clamp(mb, 0, kMaxMaterials - 1))];
  // The two values are multiplied. Example: friction 0.8 against 0.5 gives 0.4.
  point.m_combinedFriction = first.friction * second.friction;
  point.m_combinedRestitution = first.restitution * second.restitution;
}

void BulletSimulator::CollectReports(btPersistentManifold* manifold,
                                     std::vector<PCollisionReport>* pairReports) {
  const btCollisionObject* a = manifold->getBody0();
  const btCollisionObject* b = manifold->getBody1();
  const Body* bodyA = OwnerOf(a)->body;
  const Body* bodyB = OwnerOf(b)->body;
  for (int i = 0; i < manifold->getNumContacts(); ++i) {
    const btManifoldPoint& point = manifold->getContactPoint(i);
    if (point.getDistance() > kTouchDistance) {
      continue;
    }
    PCollisionReport report;
    report.bodyA = bodyA ? bodyA->handle : 0;
    report.bodyB = bodyB ? bodyB->handle : 0;
    // The terrain side reports handle 0, user data 0 and type kTerrain.
    report.typeA = bodyA ? bodyA->type : EBodyType::kTerrain;
    report.typeB = bodyB ? bodyB->type : EBodyType::kTerrain;
    report.userDataA = bodyA ? bodyA->userData : 0;
    report.userDataB = bodyB ? bodyB->userData : 0;
    report.materialA = MaterialOf(a, point.m_index0);
    report.materialB = MaterialOf(b, point.m_index1);
    report.contactPoint = FromBt(point.getPositionWorldOnB());
    report.normal = FromBt(point.m_normalWorldOnB);
    // One report per body pair and material pair. Example: four wheel points on ground of one
    // material give one report.
    const bool known =
        std::any_of(pairReports->begin(), pairReports->end(), [&](const PCollisionReport& other) {
          return other.bodyA == report.bodyA && other.bodyB == report.bodyB &&
                 other.materialA == report.materialA && other.materialB == report.materialB;
        });
    if (!known) {
      pairReports->push_back(report);
    }
  }
}

void BulletSimulator::CollectPairReports(btCollisionAlgorithm* algorithm, int32_t response) {
  // Resizing to 0 keeps the array's capacity for the next pair.
  m_manifolds.resize(0);
  algorithm->getAllContactManifolds(m_manifolds);
  m_pairReports.clear();
  for (int i = 0; i < m_manifolds.size(); ++i) {
    // Reports are taken before the manifold is cleared below, or a pair without the impulse bit
    // would report nothing.
    if (response & kResponseCallback) {
      CollectReports(m_manifolds[i], &m_pairReports);
    }
    if (!(response & kResponseImpulse)) {
      // Without the impulse bit the contacts are dropped, so the solver applies no impulse.
      m_manifolds[i]->clearManifold();
    }
  }
  m_reports.insert(m_reports.end(), m_pairReports.begin(), m_pairReports.end());
}

// ---- stepping ----

void BulletSimulator::Advance(float time, int32_t steps) {
  // The flag refuses a step started from inside a step's callbacks, and !(time > 0) also rejects
  // NaN. Example: 0.05 s in 5 steps gives 0.01 s each.
  if (m_inStep || steps <= 0 || !(time > 0)) {
    return;
  }
  const float step = time / float(steps);
  for (int32_t i = 0; i < steps; ++i) {
    StepOnce(step);
  }
}

void BulletSimulator::StepOnce(float step) {
  m_inStep = true;
  m_reports.clear();
  RunControllers(step);
  // With zero substeps Bullet takes one step of exactly step.
  m_world->stepSimulation(step, 0, step);
  ++m_stepCount;
  ApplyDamping();
  RunSensors();
  // Reports go out while m_inStep still holds, so world changes the callback asks for wait until
  // ApplyPendingChanges.
  DispatchReports();
  m_inStep = false;
  ApplyPendingChanges();
}

namespace {

// Writes into the controller's force and torque, which RunControllers adds up every step.
class ControllerContext final : public IPhysicsControllerContext {
 public:
  ControllerContext(PBodyHandle body, Controller* controller)
      : m_body(body), m_controller(controller) {}
  PBodyHandle GetBody() const override { return m_body; }
  void SetControllerForce(const PVector3& force) override { m_controller->force = ToBt(force); }
  void SetControllerTorque(const PVector3& torque) override { m_controller->torque = ToBt(torque); }

 private:
  PBodyHandle m_body;
  Controller* m_controller;
};

}  // namespace

void BulletSimulator::RunControllers(float step) {
  // A controller may create bodies or drive others; they join the walk at
  // the next step.
  m_walk.assign(m_driven.begin(), m_driven.end());
  for (Body* body : m_walk) {
    if (body->doomed || !body->inWorld || !body->IsDynamic()) {
      continue;
    }
    btVector3 force(0, 0, 0), torque(0, 0, 0);
    for (Controller& controller : body->controllers) {
      // With a counter of 0 the callback runs and the counter is set to period, so period 2 runs
      // at steps 0, 3, 6. Between runs the last force and torque still apply.
      if (controller.counter == 0) {
        ControllerContext context(body->handle, &controller);
        controller.callback->OnControl(context, step);
        controller.counter = controller.period;
      } else {
        --controller.counter;
      }
      force += controller.force;
      torque += controller.torque;
    }
    torque += body->torque;
    if (force.fuzzyZero() && torque.fuzzyZero() && body->force.fuzzyZero()) {
      continue;
    }
    btRigidBody& rigid = *body->rigid;
    // Wakes the body so a sleeping body feels the force.
    rigid.activate(true);
    rigid.applyCentralForce(force);
    // Applied at forcePoint, so an off-centre point also turns the body.
    rigid.applyForce(body->force, body->forcePoint - rigid.getCenterOfMassPosition());
    rigid.applyTorque(torque);
  }
}

void BulletSimulator::ApplyDamping() {
  const btAlignedObjectArray<btRigidBody*>& bodies = m_world->MovingBodies();
  for (int i = 0; i < bodies.size(); ++i) {
    btRigidBody& rigid = *bodies[i];
    const Body* body = OwnerOf(&rigid)->body;
    if (body->doomed || !body->IsDynamic() || !rigid.isActive()) {
      continue;
    }
    if (body->linearDamping != 0) {
      // A factor per step, whatever the step's length. Example: linearDamping 0.02 multiplies the
      // velocity by 0.98.
      rigid.setLinearVelocity(rigid.getLinearVelocity() * (1 - body->linearDamping));
    }
    if (body->angularDamping != 0) {
      rigid.setAngularVelocity(rigid.getAngularVelocity() * (1 - body->angularDamping));
    }
  }
}

void BulletSimulator::DispatchReports() {
  if (!m_collisionCallback) {
    return;
  }
  // The callback may create or free bodies: reports of bodies freed
  // meanwhile are dropped.
  m_dispatching.swap(m_reports);
  m_reports.clear();
  for (const PCollisionReport& report : m_dispatching) {
    // Handle 0 is the terrain and is not checked.
    if ((report.bodyA && !IsBody(report.bodyA)) || (report.bodyB && !IsBody(report.bodyB))) {
      continue;
    }
    m_collisionCallback(report);
  }
}

void BulletSimulator::RequestWorldUpdate(Body& body) {
  // During a step the handle is queued once; a body freed by then is not found later.
  if (m_inStep) {
    if (std::find(m_pending.begin(), m_pending.end(), body.handle) == m_pending.end()) {
      m_pending.push_back(body.handle);
    }
    return;
  }
  UpdateWorldMembership(body);
}

void BulletSimulator::UpdateWorldMembership(Body& body) {
  // readd takes the body out so that it goes back in below.
  if (body.readd) {
    RemoveFromWorld(body);
    body.readd = false;
  }
  if (body.BelongsInWorld() && !body.inWorld) {
    AddToWorld(body);
  } else if (!body.BelongsInWorld() && body.inWorld) {
    RemoveFromWorld(body);
  }
}

void BulletSimulator::ApplyPendingChanges() {
  // The vector is cleared after the move, since a moved-from vector need not be empty.
  const std::vector<PBodyHandle> pending = std::move(m_pending);
  m_pending.clear();
  for (PBodyHandle handle : pending) {
    if (Body* body = Find(handle)) {
      UpdateWorldMembership(*body);
    }
  }
  if (!m_doomed.empty()) {
    const auto doomed = [](const Body* body) { return body->doomed; };
    // The lists are purged before m_doomed is cleared.
    std::erase_if(m_order, doomed);
    std::erase_if(m_driven, doomed);
    std::erase_if(m_sensing, doomed);
  }
  for (auto& body : m_doomed) {
    RemoveFromWorld(*body);
  }
  m_doomed.clear();
}

void BulletSimulator::AddToWorld(Body& body) {
  if (body.inWorld) {
    return;
  }
  m_world->addRigidBody(body.rigid.get());
  if (body.IsDynamic()) {
    // A dynamic body enters awake.
    body.rigid->activate(true);
  }
  body.inWorld = true;
}

void BulletSimulator::RemoveFromWorld(Body& body) {
  if (!body.inWorld) {
    return;
  }
  m_world->removeRigidBody(body.rigid.get());
  body.inWorld = false;
}

}  // namespace physics_bullet

PVector3 BoxInertiaTensor(const PVector3& size, float mass) {
  const float x2 = size.x * size.x, y2 = size.y * size.y, z2 = size.z * size.z;
  // Example: a box 2 × 1 × 1 of mass 12 gives (2, 5, 5).
  return {mass * (y2 + z2) / 12, mass * (x2 + z2) / 12, mass * (x2 + y2) / 12};
}

PVector3 CylinderInertiaTensor(float diameter, float height, float mass) {
  // The axis runs along y, with m r²/2. Example: diameter 2, height 2, mass 12 gives (7, 6, 7).
  const float r2 = diameter * diameter / 4;
  const float side = mass * (3 * r2 + height * height) / 12;
  return {side, mass * r2 / 2, side};
}

std::unique_ptr<IPhysicsSimulator> CreatePhysicsSimulator(const PPhysicsSizeInfo& sizes,
                                                          const PVector3& gravity) {
  return std::make_unique<physics_bullet::BulletSimulator>(sizes, gravity);
}
