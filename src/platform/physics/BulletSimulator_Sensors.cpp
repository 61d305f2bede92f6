// Line sensors. A car's wheel holds a fan of lines from one point; casting
// each line through the world's broadphase walked the whole tree and asked
// the terrain query once per line. A fan is sensed as one: the terrain is
// asked once for the box of its lines, the broadphase once for the box of all
// the body's fans, and each line is cast against what they found, with
// Bullet's own ray tests (the terrain's repeated by FanTriangles), so that a
// line finds the hit a cast through the world finds.
#include "platform/physics/BulletSimulator.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include "platform/MathLanes.h"

namespace physics_bullet {

namespace {

// The closest hit along a sensor's line that is not the sensor's own body.
class SensorRay final : public btCollisionWorld::ClosestRayResultCallback {
 public:
  SensorRay(const btVector3& from, const btVector3& to, const btCollisionObject* self)
      : ClosestRayResultCallback(from, to), m_self(self) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != m_self;
  }

 private:
  const btCollisionObject* m_self;
};

// The bodies whose broadphase boxes meet a box, but for one body and the
// terrain.
class BoxNeighbours final : public btBroadphaseAabbCallback {
 public:
  BoxNeighbours(std::vector<const btCollisionObject*>* found, const btCollisionObject* self,
                const btCollisionObject* terrain)
      : m_found(found), m_self(self), m_terrain(terrain) {}
  bool process(const btBroadphaseProxy* proxy) override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (object != m_self && object != m_terrain) {
      m_found->push_back(object);
    }
    return true;
  }

 private:
  std::vector<const btCollisionObject*>* m_found;
  const btCollisionObject* m_self;
  const btCollisionObject* m_terrain;
};

}  // namespace

void BulletSimulator::RunSensors() {
  for (Body* body : m_sensing) {
    if (body->doomed) {
      continue;
    }
    GroupSensors(*body);
    const btTransform& transform = body->rigid->getWorldTransform();
    // The fans' lines first, then one broadphase query for the box of them
    // all, whose answer each fan filters by its own box.
    m_fanBoxes.clear();
    btVector3 allMin(0, 0, 0), allMax(0, 0, 0);
    bool casts = false;
    size_t first = 0;
    for (const size_t end : body->sensorGroupEnds) {
      const FanBox& box = m_fanBoxes.emplace_back(PlaceFan(*body, transform, first, end));
      if (box.casts) {
        allMin = casts ? allMin : box.min;
        allMax = casts ? allMax : box.max;
        allMin.setMin(box.min);
        allMax.setMax(box.max);
        casts = true;
      }
      first = end;
    }
    m_bodyNeighbours.clear();
    if (casts) {
      BoxNeighbours neighbours(&m_bodyNeighbours, body->rigid.get(), m_terrainObject.get());
      m_broadphase->aabbTest(allMin, allMax, neighbours);
    }
    first = 0;
    for (size_t group = 0; group < body->sensorGroupEnds.size(); ++group) {
      SenseGroup(*body, group, first, body->sensorGroupEnds[group]);
      first = body->sensorGroupEnds[group];
    }
  }
}

void BulletSimulator::GroupSensors(Body& body) {
  if (!body.sensorGroupsStale) {
    return;
  }
  const std::vector<Sensor>& sensors = body.sensors;
  body.sensorGroupEnds.clear();
  for (size_t first = 0; first < sensors.size();) {
    size_t end = first + 1;
    while (end < sensors.size() && sensors[end].start == sensors[first].start) {
      ++end;
    }
    body.sensorGroupEnds.push_back(end);
    first = end;
  }
  body.sensorFans.resize(body.sensorGroupEnds.size());
  body.sensorTerrain.resize(body.sensorGroupEnds.size());
  body.sensorGroupsStale = false;
}

BulletSimulator::FanBox BulletSimulator::PlaceFan(Body& body, const btTransform& transform,
                                                  size_t first, size_t end) {
  const btVector3 from = transform * body.sensors[first].start;
  // The pose's columns in lanes: lane i of x * c0 + y * c1 + z * c2 + origin
  // sums the products and the origin as Bullet's row dot product does, and
  // the box grows as Bullet's setMin and setMax have it.
  const btMatrix3x3& basis = transform.getBasis();
  const btVector3& origin = transform.getOrigin();
  const PLanes column0{basis[0].x(), basis[1].x(), basis[2].x(), 0};
  const PLanes column1{basis[0].y(), basis[1].y(), basis[2].y(), 0};
  const PLanes column2{basis[0].z(), basis[1].z(), basis[2].z(), 0};
  const PLanes place{origin.x(), origin.y(), origin.z(), 0};
  PLanes low{from.x(), from.y(), from.z(), 0};
  PLanes high = low;
  bool casts = false;
  for (size_t i = first; i < end; ++i) {
    Sensor& sensor = body.sensors[i];
    const btVector3& p = sensor.localEnd;
    const PLanes world = p.x() * column0 + p.y() * column1 + p.z() * column2 + place;
    sensor.end.setValue(world[0], world[1], world[2]);
    if (body.inWorld && sensor.casts) {
      GrowLanes(low, high, world);
      casts = true;
    }
  }
  return {from, btVector3(low[0], low[1], low[2]), btVector3(high[0], high[1], high[2]), casts};
}

void BulletSimulator::SenseGroup(Body& body, size_t group, size_t first, size_t end) {
  const FanBox& box = m_fanBoxes[group];
  const btVector3& from = box.from;
  FanTriangles& fan = body.sensorFans[group];
  fan.Start(from);
  m_sensedObjects.clear();
  if (box.casts) {
    const PTerrainAnswer answer =
        FindTerrainTriangles(box.min, box.max, &m_sensedIndices, {&body.sensorTerrain[group], 1});
    if (m_terrainObject) {
      for (const int32_t t : m_sensedIndices) {
        btVector3 corners[3];
        TriangleCorners(answer, t, corners);
        fan.Add(corners, m_triangleBounds[size_t(t)].Min(), m_triangleBounds[size_t(t)].Max(), t);
      }
    }
    // The broadphase's own test of a leaf against a box, in the order its
    // walk found them: what a query for this box alone finds.
    const btDbvtVolume volume = btDbvtVolume::FromMM(box.min, box.max);
    for (const btCollisionObject* object : m_bodyNeighbours) {
      const auto* proxy = static_cast<const btDbvtProxy*>(object->getBroadphaseHandle());
      if (Intersect(proxy->leaf->volume, volume)) {
        m_sensedObjects.push_back(object);
      }
    }
  }
  for (size_t i = first; i < end; ++i) {
    Sensor& sensor = body.sensors[i];
    sensor.fan = uint32_t(group);
    if (!body.inWorld || !sensor.casts) {
      sensor.pending = false;
      sensor.result = PSensorResult();
      sensor.result.linePos = FromBt(from);
      continue;
    }
    if (m_sensedObjects.empty()) {
      // Nothing here moves before the line is read: it is cast then, if ever
      // (a wheel reads its lines only up to the first that hits).
      sensor.pending = true;
    } else {
      CastLine(body, sensor, m_sensedObjects);
    }
  }
}

void BulletSimulator::CastLine(const Body& body, const Sensor& sensor,
                               std::span<const btCollisionObject* const> objects) const {
  sensor.pending = false;
  const FanTriangles& fan = body.sensorFans[sensor.fan];
  const btVector3& from = fan.From();
  const btVector3& to = sensor.end;
  sensor.result = PSensorResult();
  sensor.result.linePos = FromBt(from);
  FanTriangles::Hit ground;
  const bool onGround = fan.Cast(to, &ground);
  if (objects.empty()) {
    if (onGround) {
      FillResult(sensor, from, ground.fraction, ground.normal, nullptr);
    }
    return;
  }
  SensorRay ray(from, to, body.rigid.get());
  if (onGround) {
    // As a triangle walk's callback reports its hit at the identity pose.
    btCollisionWorld::LocalShapeInfo shape;
    shape.m_shapePart = 0;
    shape.m_triangleIndex = ground.triangle;
    btCollisionWorld::LocalRayResult hit(m_terrainObject.get(), &shape, ground.normal,
                                         ground.fraction);
    ray.addSingleResult(hit, true);
  }
  const btTransform fromPose(btMatrix3x3::getIdentity(), from);
  const btTransform toPose(btMatrix3x3::getIdentity(), to);
  for (const btCollisionObject* object : objects) {
    btCollisionWorld::rayTestSingle(fromPose, toPose, const_cast<btCollisionObject*>(object),
                                    object->getCollisionShape(), object->getWorldTransform(), ray);
  }
  if (ray.hasHit()) {
    FillResult(sensor, from, ray.m_closestHitFraction, ray.m_hitNormalWorld,
               OwnerOf(ray.m_collisionObject)->body);
  }
}

void BulletSimulator::FillResult(const Sensor& sensor, const btVector3& from, btScalar fraction,
                                 const btVector3& hitNormal, const Body* hit) {
  const btVector3& to = sensor.end;
  btVector3 normal = hitNormal.normalized();
  if (normal.dot(to - from) > 0) {
    normal = -normal;
  }
  // Where a closest-hit callback puts the hit.
  btVector3 point;
  point.setInterpolate3(from, to, fraction);
  PSensorResult& result = sensor.result;
  result.depth = float(sensor.length * (1 - fraction));
  result.normal = FromBt(normal);
  result.contactPoint = FromBt(point);
  if (hit) {
    (hit->type == EBodyType::kAnimated ? result.animatedBody : result.rigidBody) = hit->handle;
  }
}

}  // namespace physics_bullet
