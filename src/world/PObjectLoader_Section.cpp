// Node sections: the material, flags, script and vertex effects a model
// description gives one node (or sprite) by its name.
#include "Render/PAnimatedObject.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"
#include "Render/PTexAnim.h"
#include "Render/PTexture.h"
#include "engine/Helpers.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileFinder.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "world/PObjectLoader.h"

namespace {

const char kTextureFolder[] = "Data\\Textures\\";
const char kEffectFolder[] = "Data\\Effects\\";

// The value of a key, or "" when the section lacks it.
const std::string& Value(const CPObjectLoader::Section& section, const char* key) {
  static const std::string empty;
  const auto found = section.find(key);
  return found != section.end() ? found->second : empty;
}

bool Has(const CPObjectLoader::Section& section, const char* key) {
  return section.find(key) != section.end();
}

// Whether the file exists on the disk (the pack archives are not searched).
bool ExistsOnDisk(const std::string& path) {
  CPFindFiles finder(path);
  return finder.First() >= 0;
}

void CacheTexture(const std::string& name) {
  if (CPTextureManager* textures = CPTextureManager::Instance()) {
    textures->GetTexture(name);
  }
}

}  // namespace

// Builds the node's material from the section's effect and textures, then applies the optional
// flags, fire material, script, vertex effects and part animations. The material is chosen before
// the "shadow" key is read, so the CastsShadow test below sees the object's state from before this
// section.
void CPObjectLoader::ApplySection(const CPSmartPtr<CPGameObject>& object, const Section& section,
                                  int32_t layerBase) {
  std::string effect = Value(section, "effectfile");
  // "texturefile1" is always entry 0, even when absent. Keys 2 to 4 are appended only when
  // present, so a section with files 1 and 3 gives {file1, file3}.
  std::vector<std::string> textures = {Value(section, "texturefile1")};
  CacheTexture(textures[0]);
  for (const char* key : {"texturefile2", "texturefile3", "texturefile4"}) {
    if (Has(section, key)) {
      CacheTexture(Value(section, key));
      textures.push_back(Value(section, key));
    }
  }

  if (m_shadowTexturesActive) {
    // The folder prefix is added only for the disk checks; the texture and effect managers receive
    // names relative to their folders.
    const std::string shadow = m_shadowFolder + "\\" + object->GetName() + m_shadowTextureSuffix;
    if (ExistsOnDisk(kTextureFolder + shadow)) {
      // Dropping the last three characters strips ".fx", so "holey.fx" becomes "holey" plus the
      // shadow effect suffix. An effect shorter than three characters is kept whole.
      const std::string shadowEffect =
          (effect.size() >= 3 ? effect.substr(0, effect.size() - 3) : effect) +
          m_shadowEffectSuffix;
      // The variant is used only when both its texture and its effect exist. The texture then goes
      // after the section's textures and the effect is replaced, which the "holey.fx" test below
      // also sees.
      if (ExistsOnDisk(kEffectFolder + shadowEffect)) {
        CacheTexture(shadow);
        textures.push_back(shadow);
        effect = shadowEffect;
      }
    }
  }

  CPMaterialManager* materials = GetMaterialManager();
  CPSmartPtr<CPMaterial> material;
  if (materials) {
    material =
        materials->GetMaterial(ParseInt(Value(section, "type")) + layerBase, effect, textures);
    if (object->CastsShadow()) {
      // Type 16 with "holey_shadow.fx" reuses this node's textures; every other effect takes the
      // renderer's shared shadow material.
      if (effect == "holey.fx") {
        object->SetShadowMaterial(materials->GetMaterial(16, "holey_shadow.fx", textures));
      } else if (CPRender* render = GetRender()) {
        object->SetShadowMaterial(render->GetShadowMaterial());
      }
    }
  }
  // Only these three render kinds receive the material; any other kind drops it.
  CPObject* visual = object->GetRenderObject();
  if (object->GetRenderKind() == RENDERKIND_OBJECT) {
    static_cast<CPRenderObject*>(visual)->SetMaterial(material);
  } else if (object->GetRenderKind() == RENDERKIND_ANIMATED) {
    static_cast<CPAnimatedObject*>(visual)->SetMaterial(material);
  } else if (object->GetRenderKind() == RENDERKIND_SPRITE) {
    static_cast<CPSprite*>(visual)->SetMaterial(material);
  }

  // Each flag is changed only when its key is present, so an absent key keeps the object's current
  // value.
  if (Has(section, "visible")) {
    object->SetVisible(ParseInt(Value(section, "visible")) != 0);
  }
  if (Has(section, "shadow")) {
    object->SetCastsShadow(ParseInt(Value(section, "shadow")) != 0);
  }
  if (Has(section, "param")) {
    object->SetParam(Value(section, "param"));
  }
  if (Has(section, "collision")) {
    object->SetCollision(ParseInt(Value(section, "collision")) != 0);
  }
  if (Has(section, "flametype")) {
    object->SetFlameType(ParseInt(Value(section, "flametype")));
  }

  // A "<first texture>_fire.tga" beside the textures gives the material the
  // object shows once a flame on it has burnt half its life.
  const std::string& first = Value(section, "texturefile1");
  // The name is cut at the first dot: "wall.tga" gives "wall_fire.tga", and "a.b.tga" gives
  // "a_fire.tga". A name with no dot is kept whole, and an absent texture gives "_fire.tga".
  const std::string fire = first.substr(0, first.find('.')) + "_fire.tga";
  if (materials && ExistsOnDisk(kTextureFolder + fire)) {
    object->SetOverrideMaterial(materials->GetMaterial(20, "holey.fx", {fire}));
  }

  if (Has(section, "script")) {
    CPScriptManager* scripts = GetScriptManager();
    // Without a script manager, any earlier script is replaced by an empty pointer.
    object->SetScript(scripts ? scripts->GetScript(Value(section, "script"))
                              : CPSmartPtr<CPLuaScript>());
  }

  if (Has(section, "vertexeffect")) {
    // Items are separated by ";", the kind from its parameters by a space, and the parameters by
    // ",". For example "wave 1,2;scroll" gives ("wave", {"1","2"}) and ("scroll", {}). Fields
    // after the second space-separated one are ignored.
    for (const std::string& item : SplitFields(Value(section, "vertexeffect"), ";")) {
      const std::vector<std::string> parts = SplitFields(item, " ");
      const std::string kind = parts.empty() ? std::string() : parts[0];
      const std::vector<std::string> parameters =
          parts.size() > 1 ? SplitFields(parts[1], ",") : std::vector<std::string>();
      CPTexAnim* anim = CreateTexAnim(kind, parameters);
      // Kinds that CreateTexAnim does not produce are skipped.
      if (!anim) {
        continue;
      }
      if (object->GetRenderKind() == RENDERKIND_OBJECT) {
        static_cast<CPRenderObject*>(visual)->AddTexAnim(anim);
        // A mesh that gets a vertex effect stops being static; a sprite keeps its static state.
        object->SetStatic(false);
      } else if (object->GetRenderKind() == RENDERKIND_ANIMATED) {
        static_cast<CPAnimatedObject*>(visual)->AddTexAnim(anim);
        object->SetStatic(false);
      } else if (object->GetRenderKind() == RENDERKIND_SPRITE) {
        static_cast<CPSprite*>(visual)->AddTexAnim(anim);
      } else {
        // Only the three branches above hand the effect to a render object, so here it is deleted
        // to avoid leaking it.
        delete anim;
      }
    }
  } else if (object->GetRenderKind() == RENDERKIND_OBJECT) {
    auto* mesh = static_cast<CPRenderObject*>(visual);
    // Without vertex effects, a mesh not yet static is named after the current mesh plus the node,
    // so "house" and "door" give "housedoor".
    if (!mesh->IsStatic()) {
      mesh->SetStaticMesh(m_currentMeshName + object->GetName());
    }
  }

  if (Has(section, "animation")) {
    // Part animations are added last, after the material and flags are in place.
    AddPartAnimations(object, Value(section, "animation"));
  }
}
