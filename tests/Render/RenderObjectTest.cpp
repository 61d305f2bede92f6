// Render objects, sprites and lights: what they write into the frame's buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Render/PLight.h"
#include "Render/PSprite.h"
#include "Render/PStaticMesh.h"
#include "Render/SceneFixture.h"

namespace {

class RenderObjectTest : public SceneTest {
 protected:
  CPRenderObject& MeshOf(CPGameObject* object) {
    return *static_cast<CPRenderObject*>(object->GetRenderObject());
  }
  // Fills the object into fresh arrays marked with a sentinel.
  void FillInto(CPRenderable& r, uint16_t base, std::vector<CPVertex>* v,
                std::vector<uint16_t>* i) {
    CPVertex sentinel;
    sentinel.x = -999;
    v->assign(16, sentinel);
    i->assign(16, 0xBEEF);
    r.Fill(v->data(), i->data(), base, false);
  }
};

void ExpectNear(const PVector3& a, const PVector3& b, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

PVector3 Position(const CPVertex& v) {
  return {v.x, v.y, v.z};
}

}  // namespace

TEST_F(RenderObjectTest, FillWritesWorldVerticesAndIndicesPlusBase) {
  CPGameObject* object = Mesh("box", Material(20, "red.fx"));
  object->SetPosition(PVector3(10, 0, 5));
  object->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2));
  object->UpdateTransform();
  CPRenderObject& mesh = MeshOf(object);
  std::vector<CPVertex> v;
  std::vector<uint16_t> i;
  FillInto(mesh, 100, &v, &i);
  // Local (1, 0, 0) turned a quarter about z is (0, 1, 0), then moved.
  ExpectNear(Position(v[1]), PVector3(10, 1, 5));
  ExpectNear(PVector3(v[1].nx, v[1].ny, v[1].nz), PVector3(0, 0, -1));
  EXPECT_EQ(v[4].x, -999) << "nothing past the object's own vertices";
  EXPECT_EQ((std::vector<uint16_t>(i.begin(), i.begin() + 7)),
            (std::vector<uint16_t>{100, 103, 102, 100, 102, 101, 0xBEEF}));
  EXPECT_FALSE(object->IsMatrixChanged()) << "the object took the move";
}

TEST_F(RenderObjectTest, WorldVerticesAreRecomputedOnlyAfterAMove) {
  CPGameObject* object = Mesh("box", Material(20, "red.fx"));
  CPRenderObject& mesh = MeshOf(object);
  std::vector<CPVertex> v;
  std::vector<uint16_t> i;
  FillInto(mesh, 0, &v, &i);
  // A change of the local data alone is not seen until the owner moves.
  mesh.GetLocalVertices()[0].x = 50;
  FillInto(mesh, 0, &v, &i);
  EXPECT_EQ(v[0].x, 0);
  object->SetPosition(PVector3(1, 0, 0));
  object->UpdateTransform();
  FillInto(mesh, 0, &v, &i);
  EXPECT_EQ(v[0].x, 51);
  // Refilled arrays of another length are taken at once: the batch reserved
  // room for the local vertices.
  mesh.GetLocalVertices().resize(2);
  mesh.GetWorldVertices().clear();
  FillInto(mesh, 0, &v, &i);
  EXPECT_EQ(v[1].x, 2);
  EXPECT_EQ(v[2].x, -999);
  // A refill of the same length with new texture coordinates and colours is
  // taken once the copy is refreshed; moving the copy keeps what it had.
  mesh.GetLocalVertices()[1].tv0 = 0.75f;
  mesh.GetLocalVertices()[1].diffuse = 0xFF00FF00u;
  mesh.UpdateWorldVertices();
  FillInto(mesh, 0, &v, &i);
  EXPECT_NE(v[1].tv0, 0.75f);
  mesh.RefreshWorldVertices();
  FillInto(mesh, 0, &v, &i);
  EXPECT_EQ(v[1].tv0, 0.75f);
  EXPECT_EQ(v[1].diffuse, 0xFF00FF00u);
  EXPECT_EQ(v[1].x, 2);
}

TEST_F(RenderObjectTest, StaticOrEmptyObjectsWriteNothing) {
  CPRenderObject empty(nullptr);
  EXPECT_EQ(empty.GetVertexCount(), 0);
  std::vector<CPVertex> v;
  std::vector<uint16_t> i;
  FillInto(empty, 0, &v, &i);
  EXPECT_EQ(v[0].x, -999);

  CPGameObject* object = Mesh("rock", Material(20, "red.fx"));
  CPRenderObject& mesh = MeshOf(object);
  mesh.SetStaticMesh("Rock");
  EXPECT_TRUE(mesh.IsStatic());
  EXPECT_EQ(mesh.GetVertexCount(), 4) << "it still reports its counts";
  FillInto(mesh, 0, &v, &i);
  EXPECT_EQ(v[0].x, -999);
  EXPECT_EQ(i[0], 0xBEEF);
  // The key is compared in lower case and the first user's data wins.
  CPStaticMesh* shared = mesh.GetStaticMesh();
  ASSERT_NE(shared, nullptr);
  CPVertex other[2];
  uint16_t none[3] = {0, 1, 1};
  EXPECT_EQ(m_render->GetStaticMesh("ROCK", other, none, 2, 3), shared);
  EXPECT_EQ(shared->GetVertexCount(), 4);
  EXPECT_EQ(shared->GetTriangleCount(), 2);
  IGfxVertexBuffer* buffer = shared->GetVertexBuffer();
  ASSERT_NE(buffer, nullptr);
  // A device reset keeps the buffers and their bytes: they are the mesh's
  // only copy of its data.
  m_render->ResetDevice();
  EXPECT_EQ(shared->GetVertexBuffer(), buffer);
  void* data = nullptr;
  ASSERT_FALSE(GfxFailed(buffer->Lock(0, 0, &data, 0)));
  EXPECT_EQ(std::memcmp(data, mesh.GetLocalVertices().data(), 4 * sizeof(CPVertex)), 0);
  buffer->Unlock();
  // Nothing to draw makes no buffers.
  EXPECT_EQ(m_render->GetStaticMesh("empty", nullptr, nullptr, 0, 0)->GetVertexBuffer(), nullptr);
}

// Drawn from its shared mesh, a static object holds no world copy, nor does
// its copy; one made dynamic again draws where its owner stands.
TEST_F(RenderObjectTest, StaticObjectsKeepNoWorldCopyAndDrawMovedWhenDynamicAgain) {
  CPGameObject* object = Mesh("crate", Material(20, "red.fx"));
  CPRenderObject& mesh = MeshOf(object);
  std::vector<CPVertex> v;
  std::vector<uint16_t> i;
  FillInto(mesh, 0, &v, &i);
  ASSERT_EQ(mesh.GetWorldVertices().size(), 4u);
  mesh.SetStaticMesh("crate-mesh");
  EXPECT_TRUE(mesh.GetWorldVertices().empty());
  EXPECT_EQ(mesh.GetWorldVertices().capacity(), 0u);
  EXPECT_EQ(mesh.GetStaticMesh()->GetVertexCount(), 4);
  CPRenderObject copy(nullptr);
  copy.CopyFrom(mesh);
  EXPECT_TRUE(copy.GetWorldVertices().empty());
  EXPECT_EQ(copy.GetLocalVertices().size(), 4u);

  mesh.SetStatic(false);
  object->SetPosition(PVector3(0, 0, 7));
  object->UpdateTransform();
  FillInto(mesh, 10, &v, &i);
  ExpectNear(Position(v[1]), PVector3(1, 0, 7));
  EXPECT_EQ(v[4].x, -999);
  EXPECT_EQ(i[0], 10);
}

TEST_F(RenderObjectTest, AnimatorsRunInOrderOnTheCopy) {
  CPGameObject* object = Mesh("sign", Material(20, "red.fx"));
  CPRenderObject& mesh = MeshOf(object);
  mesh.GetLocalVertices()[1].tu0 = 1;
  mesh.AddTexAnim(new CPTexAnimFrames(2, 1, 1));  // frame 1 after 1 s: u = 0.5 + u / 2
  mesh.AddTexAnim(new CPTexAnimFade(55));         // alpha 200 after 1 s
  g_FrameTime = 1;
  std::vector<CPVertex> v;
  std::vector<uint16_t> i;
  FillInto(mesh, 0, &v, &i);
  g_FrameTime = 0;
  EXPECT_FLOAT_EQ(v[1].tu0, 1.0f);
  EXPECT_FLOAT_EQ(v[0].tu0, 0.5f);
  EXPECT_EQ(v[0].diffuse, 0xC8FFFFFFu);
  EXPECT_EQ(mesh.GetWorldVertices()[1].tu0, 1.0f) << "the object's own copy is untouched";
  EXPECT_EQ(mesh.GetWorldVertices()[1].diffuse, 0xFFFFFFFFu);
}

TEST_F(RenderObjectTest, CopyGetsItsOwnAnimatorsAndSharesTheStaticMesh) {
  CPGameObject* object = Mesh("sign", Material(20, "red.fx"));
  CPRenderObject& source = MeshOf(object);
  source.AddTexAnim(new CPTexAnimFade(100));
  CPRenderObject copy(nullptr);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetOwner(), object);
  EXPECT_EQ(copy.GetMaterial(), source.GetMaterial());
  EXPECT_EQ(copy.GetIndices(), source.GetIndices());
  ASSERT_EQ(copy.GetTexAnims().size(), 1u);
  EXPECT_NE(copy.GetTexAnims()[0].get(), source.GetTexAnims()[0].get());
  source.GetTexAnims()[0]->Update(1);
  EXPECT_FLOAT_EQ(static_cast<CPTexAnimFade*>(copy.GetTexAnims()[0].get())->GetAlpha(), 255);

  source.SetStaticMesh("sign-mesh");
  CPRenderObject staticCopy(nullptr);
  staticCopy.CopyFrom(source);
  EXPECT_TRUE(staticCopy.IsStatic());
  EXPECT_EQ(staticCopy.GetStaticMesh(), source.GetStaticMesh());
}

// Copies share the vertices and indices; what one side changes afterwards
// (a baked placement, a refilled list) the other never sees.
TEST_F(RenderObjectTest, ACopysMeshChangesApartFromItsSource) {
  CPGameObject* object = Mesh("crate", Material(20, "red.fx"));
  CPRenderObject& source = MeshOf(object);
  CPRenderObject copy(nullptr);
  copy.CopyFrom(source);
  CPRenderObject untouched(nullptr);
  untouched.CopyFrom(source);
  copy.Transform(MatrixTranslation(0, 0, 3));
  source.GetIndices() = {0, 1, 2};
  std::vector<CPVertex> v;
  std::vector<uint16_t> i;
  FillInto(source, 0, &v, &i);
  ExpectNear(Position(v[1]), PVector3(1, 0, 0), "source");
  EXPECT_EQ(i[3], 0xBEEF) << "the source's own three indices";
  copy.SetOwner(nullptr);
  FillInto(copy, 0, &v, &i);
  ExpectNear(Position(v[1]), PVector3(1, 0, 3), "copy");
  EXPECT_EQ((std::vector<uint16_t>(i.begin(), i.begin() + 7)),
            (std::vector<uint16_t>{0, 3, 2, 0, 2, 1, 0xBEEF}))
      << "the copy keeps the indices it was made with";
  untouched.SetOwner(nullptr);
  FillInto(untouched, 0, &v, &i);
  ExpectNear(Position(v[1]), PVector3(1, 0, 0), "untouched copy");
  EXPECT_EQ(untouched.GetIndexCount(), 6);
}

TEST_F(RenderObjectTest, TransformBakesAPlacementAndBoxesFollow) {
  CPGameObject* object = Mesh("crate", Material(20, "red.fx"));
  CPRenderObject& mesh = MeshOf(object);
  mesh.Transform(MatrixScaling(2, 2, 2) * MatrixRotationZ(kPi / 2) * MatrixTranslation(0, 0, 1));
  ExpectNear(Position(mesh.GetLocalVertices()[2]), PVector3(-2, 2, 1));
  ExpectNear(Position(mesh.GetLocalVertices()[1]), PVector3(0, 2, 1));
  EXPECT_FLOAT_EQ(mesh.GetLocalVertices()[2].nz, -2) << "normals are not renormalised";

  CPBoxRecord moving{CPBoundingBox(PVector3(0, 0, 0), PVector3(1, 1, 1)), 0.5f};
  CPBoxRecord fixed{CPBoundingBox(PVector3(0, 0, 0), PVector3(1, 1, 1)), 1.0f};
  mesh.GetBoxes() = {moving, fixed};
  mesh.SetBoxesFollow(true);
  object->SetPosition(PVector3(0, 30, 0));
  object->UpdateTransform();
  mesh.UpdateWorldVertices();
  ExpectNear(mesh.GetBoxes()[0].box.GetMin(), PVector3(-1, 29, -1));
  ExpectNear(mesh.GetBoxes()[1].box.GetMin(), PVector3(-1, -1, -1));
}

namespace {

class SpriteTest : public RenderObjectTest {
 protected:
  void SetUp() override {
    RenderObjectTest::SetUp();
    // Looking along +y from (0, -10, 0), z up.
    AimMainCamera(m_camera, PVector3(0, -10, 0), PVector3(0, 0, 0), 1, 100);
    m_owner = Keep<CPGameObject>("lamp");
    m_owner->SetPosition(PVector3(3, 0, 2));
    m_owner->UpdateTransform();
    m_sprite = Keep<CPSprite>(1.0f);
    m_sprite->SetOwner(m_owner);
  }
  void MoveEye(const PVector3& eye) {
    m_camera.SetEye(eye);
    m_camera.Update();
  }

  CPPerspectiveCamera m_camera;
  CPGameObject* m_owner = nullptr;
  CPSprite* m_sprite = nullptr;
};

}  // namespace

TEST_F(SpriteTest, QuadFacesTheMainCamera) {
  m_sprite->SetTextureRect(0.25f, 0, 0.5f, 0.5f);
  m_sprite->SetColor(0x80FF0000);
  std::vector<CPVertex> v;
  std::vector<uint16_t> i;
  ASSERT_EQ(m_sprite->GetVertexCount(), 4);
  ASSERT_EQ(m_sprite->GetIndexCount(), 6);
  FillInto(*m_sprite, 8, &v, &i);
  // Screen right is -x and screen up +z for this camera (left-handed, z up).
  ExpectNear(Position(v[0]), PVector3(4, 0, 1));
  ExpectNear(Position(v[2]), PVector3(2, 0, 3));
  EXPECT_FLOAT_EQ(v[1].tu0, 0.5f);
  EXPECT_FLOAT_EQ(v[1].tv0, 0.0f);
  EXPECT_FLOAT_EQ(v[3].tv0, 0.5f);
  EXPECT_EQ(v[0].diffuse, 0x80FF0000u);
  EXPECT_EQ((std::vector<uint16_t>(i.begin(), i.begin() + 6)),
            (std::vector<uint16_t>{8, 10, 9, 8, 11, 10}));
  // A quarter turn about the view axis.
  m_sprite->SetRotation(kPi / 2);
  FillInto(*m_sprite, 0, &v, &i);
  ExpectNear(Position(v[0]), PVector3(2, 0, 1));
  // Without a main camera it still draws, facing down the z axis.
  g_MainCamera = nullptr;
  m_sprite->SetRotation(0);
  FillInto(*m_sprite, 0, &v, &i);
  ExpectNear(Position(v[2]), PVector3(4, 1, 2));
}

TEST_F(SpriteTest, FadeAngleHidesAndGreysTheSprite) {
  m_sprite->SetColor(0xFF336699);
  EXPECT_TRUE(m_sprite->UpdateFade());
  EXPECT_EQ(m_sprite->GetColor(), 0xFF336699u) << "no fade angle: the colour stays";
  // Facing the camera's side (-y); fade angle 90 degrees.
  m_sprite->SetFacing(PVector3(0, -1, 0), kPi / 2);
  struct Case {
    const char* name;
    PVector3 eye;
    bool visible;
    uint32_t grey;
  };
  const Case cases[] = {
      {"head on", {3, -10, 2}, true, 255},
      {"45 degrees", {13, -10, 2}, true, uint32_t((1 - 0.5f * 0.7f) * 255)},
      {"at the limit", {13, 0, 2}, true, 76},
      {"behind", {3, 10, 2}, false, 0},
      {"straight above", {3, 0, 50}, true, 255},
  };
  for (const Case& c : cases) {
    MoveEye(c.eye);
    EXPECT_EQ(m_sprite->UpdateFade(), c.visible) << c.name;
    EXPECT_EQ(m_sprite->GetVertexCount(), c.visible ? 4 : 0) << c.name;
    if (c.visible) {
      EXPECT_EQ(m_sprite->GetColor(), c.grey * 0x01010101u) << c.name;
    }
  }
  // The root object's orientation turns the facing: turned half round, the
  // sprite faces +y and is seen from behind the old side.
  auto* root = Keep<CPGameObject>("root");
  root->AddChild(m_owner);
  root->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), kPi));
  root->UpdateTransform();
  MoveEye(PVector3(-3, 10, 2));
  EXPECT_TRUE(m_sprite->UpdateFade());
  MoveEye(PVector3(-3, -10, 2));
  EXPECT_FALSE(m_sprite->UpdateFade());
}

// The corners are those Vec3TransformCoord gives through the turn about z by
// the rotation times the view's inverse moved to the owner, to the bit, for
// turns of either signed zero, small and large, and eyes off every axis.
TEST_F(SpriteTest, CornersAreTheTurnedViewPlacementToTheBit) {
  const float rotations[] = {0.0f, -0.0f, 0.3f, kPi / 2, -2.5f, 1000.0f};
  const PVector3 eyes[] = {{0, -10, 0}, {7.3f, -4.1f, 5.9f}, {-3, 2, 40}};
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  m_owner->SetPosition(PVector3(3.7f, -1.3f, 2.2f));
  m_owner->UpdateTransform();
  for (const PVector3& eye : eyes) {
    MoveEye(eye);
    PMatrix facing = m_camera.GetViewInverse();
    facing.SetTranslation(m_owner->GetWorldMatrix().GetTranslation());
    for (const float rotation : rotations) {
      SCOPED_TRACE(testing::Message()
                   << "eye " << eye.x << " " << eye.y << " " << eye.z << ", rotation " << rotation);
      m_sprite->SetRotation(rotation);
      std::vector<CPVertex> v;
      std::vector<uint16_t> i;
      FillInto(*m_sprite, 0, &v, &i);
      const PMatrix placement = MatrixRotationZ(rotation) * facing;
      for (size_t k = 0; k < 4; ++k) {
        const PVector3 expected =
            Vec3TransformCoord(PVector3(corners[k][0], corners[k][1], 0), placement);
        const PVector3 drawn = Position(v[k]);
        EXPECT_EQ(std::memcmp(&drawn, &expected, sizeof drawn), 0)
            << "corner " << k << ": " << drawn.x << " " << drawn.y << " " << drawn.z;
      }
    }
  }
}

// The frame's buffer holds whatever an earlier frame left: every byte of the
// four records is written, the fields a sprite does not set as zero, and
// nothing past the quad's six indices.
TEST_F(SpriteTest, WritesWholeRecordsOverOldBytes) {
  m_sprite->SetTextureRect(0.25f, 0.125f, 0.75f, 0.5f);
  m_sprite->SetColor(0x80FF4020);
  m_sprite->SetRotation(0.3f);
  MoveEye(PVector3(7.3f, -4.1f, 5.9f));
  auto* animated = Keep<CPSprite>(1.0f);
  animated->CopyFrom(*m_sprite);
  animated->SetOwner(m_owner);
  animated->AddTexAnim(new CPTexAnimFade(0));
  // A fade that does not move leaves the colour white and opaque.
  const struct {
    const char* name;
    CPSprite* sprite;
    uint32_t diffuse;
  } cases[] = {{"plain", m_sprite, 0x80FF4020u}, {"animated", animated, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPSprite* sprite = c.sprite;
    std::vector<CPVertex> old(5);
    // Poisoned: a byte the fill leaves alone shows.
    std::memset(static_cast<void*>(old.data()), 0xAB, old.size() * sizeof(CPVertex));
    std::vector<uint16_t> indices(8, 0xBEEF);
    sprite->Fill(old.data(), indices.data(), 12, false);
    std::vector<CPVertex> clean(5);
    std::vector<uint16_t> unused(8);
    sprite->Fill(clean.data(), unused.data(), 12, false);
    EXPECT_EQ(std::memcmp(old.data(), clean.data(), 4 * sizeof(CPVertex)), 0);
    for (size_t k = 0; k < 4; ++k) {
      const CPVertex& v = old[k];
      EXPECT_EQ(v.nx, 0.0f) << k;
      EXPECT_EQ(v.ny, 0.0f) << k;
      EXPECT_EQ(v.nz, 0.0f) << k;
      EXPECT_EQ(v.specular, 0u) << k;
      EXPECT_EQ(v.tu1, 0.0f) << k;
      EXPECT_EQ(v.tv1, 0.0f) << k;
      EXPECT_EQ(v.diffuse, c.diffuse) << k;
    }
    EXPECT_EQ(old[0].tu0, 0.25f);
    EXPECT_EQ(old[2].tv0, 0.5f);
    const auto* fifth = reinterpret_cast<const unsigned char*>(&old[4]);
    EXPECT_EQ(fifth[0], 0xAB) << "nothing past the quad";
    EXPECT_EQ(indices, (std::vector<uint16_t>{12, 14, 13, 12, 15, 14, 0xBEEF, 0xBEEF}));
  }
}

TEST_F(RenderObjectTest, LightFollowsItsOwner) {
  CPLight light;
  light.GetRecord().type = LIGHT_POINT;
  EXPECT_EQ(light.GetLight()->position, PVector3()) << "no owner: as filled";
  auto* owner = Keep<CPGameObject>("lamp");
  owner->SetPosition(PVector3(4, 5, 6));
  owner->UpdateTransform();
  light.SetOwner(owner);
  EXPECT_EQ(light.GetLight()->position, PVector3(4, 5, 6));
  EXPECT_EQ(light.GetLight()->type, uint32_t(LIGHT_POINT));
}
