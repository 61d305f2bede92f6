#include "support/BulletReferenceRays.h"

#include <btBulletCollisionCommon.h>

#include <vector>

namespace {

btVector3 ToBullet(const PVector3& v) {
  return {v.x, v.y, v.z};
}

PVector3 FromBullet(const btVector3& v) {
  return {float(v.x()), float(v.y()), float(v.z())};
}

// One box: its placement and half extents; its broadphase proxy points here.
struct Entry {
  btTransform placement;
  btVector3 half;
  btBroadphaseProxy* proxy = nullptr;
  int index = 0;
};

btTransform PlacementOf(const IReferenceBoxRays::Box& box) {
  const PVector3& x = box.axes[0];
  const PVector3& y = box.axes[1];
  const PVector3& z = box.axes[2];
  // The axes are the basis's columns.
  const btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  return btTransform(basis, ToBullet(box.centre));
}

// The box's world bounds, as Bullet's own box shape gives them (with no
// margin: the test below is exact).
void BoundsOf(const Entry& entry, btVector3& low, btVector3& high) {
  const btMatrix3x3 extent = entry.placement.getBasis().absolute();
  const btVector3 reach(extent[0].dot(entry.half), extent[1].dot(entry.half),
                        extent[2].dot(entry.half));
  low = entry.placement.getOrigin() - reach;
  high = entry.placement.getOrigin() + reach;
}

// What Bullet's world ray test does for each proxy its broadphase walk
// meets, with Bullet's exact ray-against-box test in the box's own frame
// in place of its convex cast (which stops within a tolerance): the closest
// hit is kept, and a ray that starts inside a box hits it at once.
struct ClosestBoxCallback final : btBroadphaseRayCallback {
  ClosestBoxCallback(const btVector3& from, const btVector3& to) : m_from(from), m_to(to) {
    const btVector3 direction = to - from;
    for (int axis = 0; axis < 3; ++axis) {
      m_rayDirectionInverse[axis] =
          direction[axis] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / direction[axis];
    }
    m_signs[0] = m_rayDirectionInverse[0] < 0;
    m_signs[1] = m_rayDirectionInverse[1] < 0;
    m_signs[2] = m_rayDirectionInverse[2] < 0;
    m_lambda_max = 1;
  }

  bool process(const btBroadphaseProxy* proxy) override {
    const auto* entry = static_cast<const Entry*>(proxy->m_clientObject);
    const btVector3 from = entry->placement.invXform(m_from);
    const btVector3 to = entry->placement.invXform(m_to);
    btScalar fraction = m_closest;
    btVector3 normal;
    if (btRayAabb(from, to, -entry->half, entry->half, fraction, normal) && fraction < m_closest) {
      m_closest = fraction;
      m_box = entry->index;
      m_normal = entry->placement.getBasis() * normal;
    }
    return true;
  }

  btVector3 m_from;
  btVector3 m_to;
  btScalar m_closest = 1;
  int m_box = -1;
  btVector3 m_normal{0, 0, 0};
};

class BulletReferenceBoxRays final : public IReferenceBoxRays {
 public:
  BulletReferenceBoxRays() : m_dispatcher(&m_configuration) {}

  ~BulletReferenceBoxRays() override {
    for (auto& entry : m_boxes) {
      m_broadphase.destroyProxy(entry->proxy, &m_dispatcher);
    }
  }

  size_t AddBox(const Box& box) override {
    auto entry = std::make_unique<Entry>();
    entry->placement = PlacementOf(box);
    entry->half = ToBullet(box.half);
    entry->index = int(m_boxes.size());
    btVector3 low, high;
    BoundsOf(*entry, low, high);
    entry->proxy = m_broadphase.createProxy(low, high, BOX_SHAPE_PROXYTYPE, entry.get(),
                                            btBroadphaseProxy::DefaultFilter,
                                            btBroadphaseProxy::AllFilter, &m_dispatcher);
    m_boxes.push_back(std::move(entry));
    m_treeStale = true;
    return m_boxes.size() - 1;
  }

  void MoveBox(size_t index, const Box& box) override {
    Entry& entry = *m_boxes[index];
    entry.placement = PlacementOf(box);
    entry.half = ToBullet(box.half);
    btVector3 low, high;
    BoundsOf(entry, low, high);
    m_broadphase.setAabb(entry.proxy, low, high, &m_dispatcher);
  }

  size_t GetBoxCount() const override { return m_boxes.size(); }

  RayHit CastRay(const PVector3& origin, const PVector3& direction, float length) const override {
    if (m_treeStale) {
      // Built top-down once, as a loaded level's tree is.
      m_broadphase.optimize();
      m_treeStale = false;
    }
    const btVector3 from = ToBullet(origin);
    const btVector3 to = ToBullet(origin + direction * length);
    ClosestBoxCallback ray(from, to);
    m_broadphase.rayTest(from, to, ray);
    RayHit hit;
    hit.distance = float(ray.m_closest) * length;
    hit.box = ray.m_box;
    hit.normal = FromBullet(ray.m_normal);
    return hit;
  }

 private:
  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher;
  // Its ray walk and its top-down rebuild are not const in Bullet; neither
  // changes what a ray finds.
  mutable btDbvtBroadphase m_broadphase;
  mutable bool m_treeStale = false;
  std::vector<std::unique_ptr<Entry>> m_boxes;
};

}  // namespace

std::unique_ptr<IReferenceBoxRays> CreateBulletReferenceBoxRays() {
  return std::make_unique<BulletReferenceBoxRays>();
}
