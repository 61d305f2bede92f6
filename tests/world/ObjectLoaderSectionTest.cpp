// Node sections applied with a material manager and a renderer on the null
// device: materials, shadow and override materials, static meshes and vertex
// effects.
#include <gtest/gtest.h>

#include "Render/PRenderObject.h"
#include "Render/PStaticMesh.h"
#include "Render/PTexture.h"
#include "Render/SceneFixture.h"
#include "support/TextureFiles.h"
#include "world/ModelFiles.h"
#include "world/PObjectLoader.h"

namespace {

// Fixture for loads with the scene's material manager and renderer. SetUp writes the fallback
// model, a crate mesh whose root "crate" has one child "lid", and a small solid texture for every
// texture name the cases use.
class SectionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WriteModel("wrong.rdf", "mesh = wrong.p3d\n");
    WriteMesh("wrong.p3d", OneRoot(BoxNode("wrong")));
    meshgen::Node crate = BoxNode("crate");
    crate.children.push_back(BoxNode("lid"));
    WriteMesh("crate.p3d", OneRoot(crate));
    // "shadows/crate_s" lies in a subfolder, so the shadowtextures case can find
    // "shadows\crate_s.tga". No "lid_fire" texture is written, so only the crate node can get a
    // fire override material.
    for (const char* name : {"a", "b", "c", "lid", "crate", "crate_fire", "shadows/crate_s"}) {
      TempDir::WriteFile(std::string("data/textures/") + name + ".tga", SolidTga(2, 2, 0xFF808080));
    }
  }
  void TearDown() override {
    // Loaded roots are deleted by hand, before the base fixture's teardown runs.
    for (CPGameObject* root : m_roots) {
      delete root;
    }
    m_roots.clear();
    SceneTest::TearDown();
  }
  // Loads "crate.p3d" with the description's text after the mesh line.
  CPSmartPtr<CPGameObject> Crate(const std::string& text, int32_t layerBase = 20) {
    WriteModel("crate.rdf", "mesh = crate.p3d\n" + text);
    // The layer base is passed straight to the loader. In the cases below it becomes the order of
    // a material that has no type key (7), or the base for a type offset (20 + 3 = 23).
    CPSmartPtr<CPGameObject> root = m_loader.Load("crate.rdf", layerBase);
    if (root) {
      m_roots.push_back(root.Get());
    }
    return root;
  }
  static CPRenderObject* MeshOf(const CPSmartPtr<CPGameObject>& object) {
    // The static_cast assumes the node has a render object of that class, which is the case for
    // every mesh node checked here.
    return static_cast<CPRenderObject*>(object->GetRenderObject());
  }
  static std::vector<std::string> TextureKeys(const CPSmartPtr<CPMaterial>& material) {
    std::vector<std::string> keys;
    // Keys are collected in the material's own texture order, so the cases can check how
    // texturefileN keys are ordered.
    for (const auto& texture : material->GetTextures()->GetTextures()) {
      keys.push_back(texture->GetKey());
    }
    return keys;
  }

  CPObjectLoader m_loader;
  std::vector<CPGameObject*> m_roots;
};

}  // namespace

TEST_F(SectionTest, NodeWithoutSectionGetsDefaultsAndAStaticMesh) {
  CPSmartPtr<CPGameObject> root = Crate("", 7);
  ASSERT_TRUE(root);
  const CPSmartPtr<CPMaterial> material = MeshOf(root)->GetMaterial();
  ASSERT_TRUE(material);
  EXPECT_EQ(material->GetOrder(), 7);
  EXPECT_EQ(material->GetEffect()->GetKey(), "");
  // Without a section the material still holds one texture, under an empty name.
  ASSERT_EQ(material->GetTextures()->GetTextures().size(), 1u) << "one empty texture name";
  EXPECT_EQ(root->GetShadowMaterial(), m_render->GetShadowMaterial());
  EXPECT_TRUE(MeshOf(root)->IsStatic());
  ASSERT_TRUE(MeshOf(root)->GetStaticMesh());
  // The static mesh key is the mesh file name followed by the node name, "crate.p3d" + "crate". A
  // second load reuses the mesh under that key.
  EXPECT_EQ(MeshOf(root)->GetStaticMeshKey(), "crate.p3dcrate");

  // The same node of the same mesh file in another load shares the mesh.
  CPSmartPtr<CPGameObject> again = Crate("");
  EXPECT_EQ(MeshOf(again)->GetStaticMesh(), MeshOf(root)->GetStaticMesh());
}

TEST_F(SectionTest, KeysSetMaterialFlagsAndShadowMaterial) {
  CPSmartPtr<CPGameObject> root = Crate(
      "[crate]\n"
      "effectfile = red.fx\n"
      "texturefile1 = a.tga\n"
      "texturefile3 = c.tga\n"
      "texturefile2 = b.tga\n"
      "type = 3\n"
      "shadow = 0\n"
      "visible = 0\n"
      "flametype = 2\n"
      "[lid]\n"
      "effectfile = holey.fx\n"
      "texturefile1 = lid.tga\n");
  ASSERT_TRUE(root);
  const CPSmartPtr<CPMaterial> material = MeshOf(root)->GetMaterial();
  // 20 is the default layer base and "type = 3" adds 3, giving order 23.
  EXPECT_EQ(material->GetOrder(), 23);
  EXPECT_EQ(material->GetEffect()->GetKey(), "red.fx");
  // Textures are ordered by the number in the key (1, 2, 3), not by the order of the lines in the
  // section.
  EXPECT_EQ(TextureKeys(material), (std::vector<std::string>{"a.tga", "b.tga", "c.tga"}));
  EXPECT_FALSE(root->CastsShadow());
  EXPECT_TRUE(root->GetShadowMaterial()) << "chosen before the shadow key is applied";
  EXPECT_FALSE(root->IsVisible());
  EXPECT_EQ(root->GetFlameType(), 2);

  CPSmartPtr<CPGameObject> lid = root->GetChild("lid");
  ASSERT_TRUE(lid && lid->GetShadowMaterial());
  EXPECT_EQ(lid->GetShadowMaterial()->GetOrder(), 16);
  // The shadow effect name is built from the node's effect file by adding "_shadow" before the
  // extension: holey.fx gives holey_shadow.fx.
  EXPECT_EQ(lid->GetShadowMaterial()->GetEffect()->GetKey(), "holey_shadow.fx");
  EXPECT_EQ(TextureKeys(lid->GetShadowMaterial()), std::vector<std::string>{"lid.tga"});
}

TEST_F(SectionTest, FireTextureGivesTheOverrideMaterial) {
  // Makes sure that no lid_fire texture exists, so the lid gets no override material.
  std::filesystem::remove("data/textures/lid_fire.tga");
  CPSmartPtr<CPGameObject> root =
      Crate("[crate]\ntexturefile1 = crate.tga\n[lid]\ntexturefile1 = lid.tga\n", 205);
  ASSERT_TRUE(root);
  const CPSmartPtr<CPMaterial> fire = root->GetOverrideMaterial();
  ASSERT_TRUE(fire);
  // Layer base 205 is passed, yet the fire material's order stays 20.
  EXPECT_EQ(fire->GetOrder(), 20) << "whatever the layer base";
  EXPECT_EQ(fire->GetEffect()->GetKey(), "holey.fx");
  EXPECT_EQ(TextureKeys(fire), std::vector<std::string>{"crate_fire.tga"});
  CPSmartPtr<CPGameObject> lid = root->GetChild("lid");
  EXPECT_FALSE(lid->GetOverrideMaterial());

  const CPSmartPtr<CPMaterial> lidMaterial = MeshOf(lid)->GetMaterial();
  // Swaps in the override only where one exists: the root takes the fire material, and the lid
  // keeps its own.
  root->ApplyMaterialOverride();
  EXPECT_EQ(MeshOf(root)->GetMaterial(), fire);
  EXPECT_EQ(MeshOf(lid)->GetMaterial(), lidMaterial);
}

TEST_F(SectionTest, ShadowTexturesNeedTextureAndEffectOnDisk) {
  const std::string text =
      "shadowtextures = shadows, _s.tga, _s.fx\n"
      "[crate]\n"
      "effectfile = red.fx\n"
      "texturefile1 = crate.tga\n";
  // Only the suffixed texture exists so far; red_s.fx does not. The material keeps red.fx, so both
  // files must be present.
  CPSmartPtr<CPGameObject> onlyTexture = Crate(text);
  EXPECT_EQ(MeshOf(onlyTexture)->GetMaterial()->GetEffect()->GetKey(), "red.fx");
  EXPECT_FALSE(m_loader.GetShadowTexturesActive()) << "cleared at the end of every load";

  TempDir::WriteFile("data/effects/red_s.fx", "technique t\n  pass p\n");
  CPSmartPtr<CPGameObject> both = Crate(text);
  const CPSmartPtr<CPMaterial> material = MeshOf(both)->GetMaterial();
  EXPECT_EQ(material->GetEffect()->GetKey(), "red_s.fx");
  // The second texture is the folder, the texture's base name and the suffix: "shadows" + "\" +
  // "crate" + "_s.tga".
  EXPECT_EQ(TextureKeys(material), (std::vector<std::string>{"crate.tga", "shadows\\crate_s.tga"}));
}

TEST_F(SectionTest, VertexEffectsKeepTheMeshDynamic) {
  CPSmartPtr<CPGameObject> root =
      Crate("[crate]\nvertexeffect = flick 0.5,0,255; movingtex 0.1,0.2; nosuchkind 1\n");
  ASSERT_TRUE(root);
  ASSERT_EQ(MeshOf(root)->GetTexAnims().size(), 2u);
  EXPECT_FALSE(MeshOf(root)->IsStatic());
  EXPECT_FALSE(MeshOf(root)->GetStaticMesh());
  EXPECT_FALSE(root->IsStatic());
}
