/*
 * Checks the tuple from points to collision boxes: ComputeBodyBoxes welds near points, groups them
 * into clusters and boxes each one, and BuildCarBodyBoxes fills a car mesh's box list from its own
 * vertices and its child meshes. Small or lone clusters get a fixed box with half size 0.3.
 */
#include "vehicles/PCarBodyBoxes.h"

#include <gtest/gtest.h>

#include "Render/PRenderObject.h"
#include "world/PGameObject.h"

namespace {

// Compares centre and half size axis by axis within 1e-5, so float sums such as -0.2 + 0.28 still
// match.
void ExpectBox(const CPBoundingBox& box, const PVector3& centre, const PVector3& half) {
  EXPECT_NEAR(box.GetCentre().x, centre.x, 1e-5f);
  EXPECT_NEAR(box.GetCentre().y, centre.y, 1e-5f);
  EXPECT_NEAR(box.GetCentre().z, centre.z, 1e-5f);
  EXPECT_NEAR(box.GetHalf().x, half.x, 1e-5f);
  EXPECT_NEAR(box.GetHalf().y, half.y, 1e-5f);
  EXPECT_NEAR(box.GetHalf().z, half.z, 1e-5f);
}

// Builds a child object whose render mesh holds only the given positions (other vertex fields left
// as CPVertex defaults) and hangs it under `parent`.
CPGameObject* MeshChild(CPGameObject& parent, const std::string& name,
                        const std::vector<PVector3>& points) {
  CPSmartPtr<CPGameObject> child = new CPGameObject(name);
  auto* mesh = new CPRenderObject(child.Get());
  for (const PVector3& p : points) {
    CPVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    mesh->GetLocalVertices().push_back(v);
  }
  child->SetRenderObject(RENDERKIND_OBJECT, mesh);
  parent.AddChild(child);
  return child.Get();
}

}  // namespace

TEST(CarBodyBoxesTest, WeldsClustersAndBoxesThePoints) {
  const std::vector<PVector3> points = {
      // Welded into the first: 0.05 away.
      {0, 0, 0},
      {0.05f, 0, 0},
      // Two more groups within 0.3 of the first: one cluster 0.52 across.
      {0.28f, 0, 0},
      {-0.2f, 0.2f, 0},
      // A lone point: a 0.3 box at the point.
      {5, 5, 5},
      // Two groups 0.2 apart: too small a cluster, boxed at its low corner.
      {-5, 0, 0},
      {-5.2f, 0, 0}};
  // Worked numbers for the first box: x runs from -0.2 to 0.28, so the centre is 0.04 and the half
  // size 0.24; y runs from 0 to 0.2, so the centre is 0.1 and the half size 0.1.
  const std::vector<CPBoundingBox> boxes = ComputeBodyBoxes(points);
  ASSERT_EQ(boxes.size(), 3u);
  ExpectBox(boxes[0], PVector3(0.04f, 0.1f, 0), PVector3(0.24f, 0.1f, 0));
  ExpectBox(boxes[1], PVector3(5, 5, 5), PVector3(0.3f, 0.3f, 0.3f));
  ExpectBox(boxes[2], PVector3(-5.2f, 0, 0), PVector3(0.3f, 0.3f, 0.3f));
}

TEST(CarBodyBoxesTest, TakesTheBodyAndNotTheWheels) {
  CPGameObject car("car");
  auto* mesh = new CPRenderObject(&car);
  CPVertex v;
  mesh->GetLocalVertices().push_back(v);
  car.SetRenderObject(RENDERKIND_OBJECT, mesh);
  MeshChild(car, "cabin", {{3, 0, 0}});
  MeshChild(car, "rr", {{9, 9, 9}});
  MeshChild(car, "halo", {{-9, 9, 9}});
  // The car's own vertex gives the first box and the cabin's point the second; the children "rr"
  // and "halo" add none.
  BuildCarBodyBoxes(car);
  ASSERT_EQ(mesh->GetBoxes().size(), 2u);
  ExpectBox(mesh->GetBoxes()[1].box, PVector3(3, 0, 0), PVector3(0.3f, 0.3f, 0.3f));
}
