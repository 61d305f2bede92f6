// The screen-space post effects of the frame: bloom and motion blur. The frame
// runs both once, before the first layer of the screen and interface (195 and
// up), when the setting "bloom" is on; motion blur only when "blur" is on too.
//
// Bloom copies the finished 3-D picture into a small render target, runs
// "bloom.fx" and then "bloom2.fx" over it and adds the result onto the back
// buffer. Every pass reads one small target and draws into the other (they
// take turns), so no pass samples the target it draws into. Motion blur lays
// the previous frame's picture over the current one by the player's speed
// and the frame time ("motion_blur.fx"). Both lay their result over the back buffer with
// "post_composite.fx"; when both run, the motion blur lays the trail over the
// small picture itself (its technique "trail_mix"), the bloom starts from that
// mix, "bloom2.fx" (its technique "columns_trail") or else "post_trail_glow.fx"
// puts the trail and the glow together at the small size and one pass lays
// them over the back buffer. The effects come from the effect
// manager and fall back as every effect does; a pass whose effect could not be made at all is left
// out. Embedded in the renderer; the targets follow the device's loss and
// reset. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Render/PEffect.h"
#include "Render/PVertex.h"
#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"
#include "platform/gfx/GfxDevice.h"

// Whether the player's vehicle exists, and its forward vector (x, y, z its
// velocity along the body); registered by the game world above the renderer.
using CPCarForwardQuery = bool (*)(PVector4* forward);

class CPBloom {
 public:
  static constexpr uint32_t kTargetWidth = 512;
  static constexpr uint32_t kTargetHeight = 384;

  CPBloom();
  ~CPBloom();
  CPBloom(const CPBloom&) = delete;
  CPBloom& operator=(const CPBloom&) = delete;

  // Takes the effects and makes the targets on the device; a failure code
  // when the device is null.
  GfxResult Init(IGfxDevice* device);
  // The two small targets and the previous frame's picture, sized by the back
  // buffer; failures leave a target empty and the passes that need it out.
  void CreateTargets(IGfxDevice* device);
  void ReleaseTargets();
  // Drops the effects and the device; the targets go too (they must not
  // outlive the device).
  void Shutdown();
  // Called at the start of every frame; nothing to do.
  GfxResult BeginFrame() { return kGfxOk; }
  // The passes, in this order, on the finished 3-D picture.
  void RenderMotionBlur();
  void RenderBloom();

  // The speed ratio of this frame: 0.04 x the length of the player's forward
  // vector, within 0..1; 0 without a player.
  static float GetSpeedRatio();
  // The share of the previous picture the motion blur lays over this one:
  // (0.45 x the speed ratio) ^ (60 x the frame time in seconds), the frame
  // time counted as at least 1/60, so that the trail fades by the same share
  // every 1/60 s whatever the frame rate.
  static float GetTrailShare(float speedRatio, float frameTime);
  static void SetCarForwardQuery(CPCarForwardQuery query) { s_carForward = query; }

  IGfxTexture* GetTargetA() const { return m_targetA.get(); }
  IGfxTexture* GetTargetB() const { return m_targetB.get(); }
  IGfxTexture* GetBlurTexture() const { return m_blurTexture.get(); }
  IGfxTexture* GetMixTarget() const { return m_mixTarget.get(); }
  IGfxEffect* GetBloomEffect() const { return EffectOf(m_bloomEffect); }
  IGfxEffect* GetBloom2Effect() const { return EffectOf(m_bloom2Effect); }
  IGfxEffect* GetMotionBlurEffect() const { return EffectOf(m_motionBlurEffect); }
  // The full-screen quad (back buffer size less half a pixel in its corners).
  const std::array<CPScreenVertex, 4>& GetScreenQuad() const { return m_screenQuad; }

 private:
  static IGfxEffect* EffectOf(const CPSmartPtr<CPEffect>& effect) {
    return effect ? effect->GetEffect() : nullptr;
  }
  // The effect of the file and its texture parameters in parameter order.
  void LoadEffect(const char* file, CPSmartPtr<CPEffect>* effect,
                  std::vector<PEffectHandle>* textures);
  void BeginScreenStates();
  void EndScreenStates();
  // Runs every pass of the effect over a small target: each pass reads the
  // source through every texture parameter and draws into whichever of
  // targets `first` and `second` it is not; returns the target that holds the
  // result. With the trail, "tex1" reads the mix target and "tex2" the small
  // picture alone instead.
  IGfxTexture* RunPingPong(IGfxEffect& effect, const std::vector<PEffectHandle>& textures,
                           IGfxTexture* source, IGfxTexture* first, IGfxTexture* second,
                           bool withTrail = false);
  void DrawQuad(const std::array<CPScreenVertex, 4>& quad);
  // Every pass of the begun effect over the quad; a pass that fails to begin
  // is left out.
  void DrawPasses(IGfxEffect& effect, uint32_t passes, const std::array<CPScreenVertex, 4>& quad);
  // The quad with the texture, blended as the device is set; through the
  // composite effect when there is one, else the texture stage.
  void DrawComposite(IGfxTexture* texture, const std::array<CPScreenVertex, 4>& quad);
  // The motion blur's technique that lays the trail over the small picture,
  // when the bloom follows to lay it on with the glow; -1 otherwise.
  int32_t TrailMixTechnique() const;
  // The trail waiting in target B laid over the back buffer by its alpha.
  void LayTrail();
  // The glow added over the back buffer.
  void LayGlow(IGfxTexture* glow);
  // The trail, taken from the mix and the small picture, and the glow put
  // together in a small target by "post_trail_glow.fx" and laid over the
  // back buffer in one pass; the glow alone without the effect.
  void LayTrailAndGlow(IGfxTexture* glow);
  // The small target holding the trail premultiplied by its share, with the
  // glow added, laid over the back buffer.
  void LayTrailWithGlow(IGfxTexture* together);

  static CPCarForwardQuery s_carForward;

  IGfxDevice* m_device = nullptr;
  std::unique_ptr<IGfxTexture> m_targetA;
  std::unique_ptr<IGfxTexture> m_targetB;
  // The previous frame's picture (after its motion blur), read as "tex1" and "tex2".
  std::unique_ptr<IGfxTexture> m_blurTexture;
  // Whether the blur texture holds a frame yet.
  bool m_blurTextureFilled = false;
  // This frame's small picture with its trail laid over, the trail's share in
  // its alpha: the bloom's source, kept for the trail.
  std::unique_ptr<IGfxTexture> m_mixTarget;
  // Whether this frame's motion blur copied the untouched back buffer into
  // the blur texture, so that the bloom can start from it.
  bool m_pictureInBlurTexture = false;
  // Whether this frame's trail waits in the mix target, not yet over the back
  // buffer, with the small picture alone in the blur texture.
  bool m_trailPending = false;
  CPSmartPtr<CPEffect> m_bloomEffect;
  CPSmartPtr<CPEffect> m_bloom2Effect;
  CPSmartPtr<CPEffect> m_motionBlurEffect;
  CPSmartPtr<CPEffect> m_compositeEffect;
  CPSmartPtr<CPEffect> m_trailGlowEffect;
  std::vector<PEffectHandle> m_bloomTextures;
  std::vector<PEffectHandle> m_bloom2Textures;
  std::vector<PEffectHandle> m_motionBlurTextures;
  std::vector<PEffectHandle> m_compositeTextures;
  std::vector<PEffectHandle> m_trailGlowTextures;
  std::array<CPScreenVertex, 4> m_smallQuad{};
  std::array<CPScreenVertex, 4> m_screenQuad{};
};
