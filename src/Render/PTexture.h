// Textures from "Data\Textures", loaded once per spec and shared, and texture
// blocks: shared ordered lists of textures, so that equal lists are the same
// object and materials can compare texture sets by identity.
//
// A spec is a file name optionally followed by options separated by ",":
// "nomip" (one level, no mip chain) and "cube" (a cube map). A texture that
// cannot be loaded is replaced by "error.tga" (by a built-in magenta cube
// where a cube map was asked for) under the spec that failed. Textures and
// blocks live until the process ends. Textures are not device objects: they
// survive device resets. Main thread only.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "platform/gfx/GfxDevice.h"

struct PImage;

// The picture of a texture that failed: magenta and black chequers, 8 by 8
// pixels, with `faces` faces (6 for a cube map).
PImage MakeErrorImage(uint32_t faces);

class CPTexture : public CPObject {
 public:
  CPTexture() = default;
  ~CPTexture() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override;

  // Reads and creates the texture of the spec on the renderer's device. False
  // when the file cannot be read (silently) or decoded (reported).
  bool Load(const std::string& spec);
  // Makes this the built-in error cube: six magenta and black faces.
  bool MakeErrorCube();

  // Null for a cube map, or when nothing was loaded.
  IGfxTexture* GetTexture() const { return m_texture.get(); }
  // Null for a 2-D texture, or when nothing was loaded.
  IGfxTexture* GetCubeTexture() const { return m_cubeTexture.get(); }
  // Whichever of the two exists.
  IGfxTexture* GetAnyTexture() const { return m_cube ? m_cubeTexture.get() : m_texture.get(); }
  bool IsCube() const { return m_cube; }
  const std::string& GetKey() const { return m_key; }
  // Size of the largest level (after rounding up to powers of two); 0 when empty.
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

 private:
  std::unique_ptr<IGfxTexture> m_texture;
  std::unique_ptr<IGfxTexture> m_cubeTexture;
  std::string m_key;
  bool m_cube = false;
  int m_width = 0;
  int m_height = 0;
  mutable std::string m_className;
};

// Texture i is bound to the effect parameter "tex" followed by i.
class CPTextureBlock : public CPObject {
 public:
  explicit CPTextureBlock(std::vector<CPSmartPtr<CPTexture>> textures);
  ~CPTextureBlock() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPTextureBlock"; }

  int GetCount() const { return static_cast<int>(m_textures.size()); }
  CPTexture* GetTexture(int index) const;
  const std::vector<CPSmartPtr<CPTexture>>& GetTextures() const { return m_textures; }

 private:
  std::vector<CPSmartPtr<CPTexture>> m_textures;
};

class CPTextureManager {
 public:
  // Registers the two empty textures "video" and "video1".
  CPTextureManager();
  // Deletes "video" and "video1"; every other texture and block stays alive.
  virtual ~CPTextureManager();
  CPTextureManager(const CPTextureManager&) = delete;
  CPTextureManager& operator=(const CPTextureManager&) = delete;

  static CPTextureManager* Instance() { return s_instance; }

  // The texture of the spec (exact, case-sensitive match); never null.
  CPSmartPtr<CPTexture> GetTexture(const std::string& spec);
  // The block holding exactly these textures in this order; never null.
  CPSmartPtr<CPTextureBlock> GetTextureBlock(std::vector<std::string> specs);
  // Forgets a texture or block that is being destroyed.
  void RemoveTexture(CPTexture* texture);
  void RemoveTextureBlock(CPTextureBlock* block);

  size_t GetTextureCount() const { return m_cache.size(); }
  size_t GetBlockCount() const { return m_blocks.size(); }

 private:
  static CPTextureManager* s_instance;

  std::list<CPTextureBlock*> m_blocks;
  std::unordered_map<std::string, CPTexture*> m_cache;
  CPTexture* m_video = nullptr;
  CPTexture* m_video1 = nullptr;
};
