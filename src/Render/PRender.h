// The renderer: one kernel task (priority 10000, the last of every pass) that
// owns the graphics device, sets its default states, survives device resets,
// draws the loading screen on demand and presents a frame every pass.
//
// The application shell makes it, gives it priority 10000 and adds it to the
// kernel, which starts it: Start creates the device on the kernel's window (the
// shell's AppWindow, CPKernel::SetWindow) from the settings (screen size, full
// screen, colour depth, "aniso", "blur"); a false Start means no device, and
// the shell ends the run. Between the tasks it adds, the shell calls
// DrawLoadingScreen with its percentages; after every resize of the window
// that is not a minimisation, and on activation in full screen, it calls
// ResetDevice. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Render/PBloom.h"
#include "Render/PRenderQueue.h"
#include "Render/PSky.h"
#include "Render/PVertex.h"
#include "Render/PWire.h"
#include "engine/PTask.h"
#include "platform/Math3D.h"
#include "platform/gfx/GfxDevice.h"

class CPRenderBlock;
class CPStaticMesh;
struct CPBatchRange;
class CPIVBlock;

// The main camera's rotation-only view of the frame (set when there is a main
// camera) and its inverse, for the sky and the clouds.
extern PMatrix g_SkyView;
extern PMatrix g_SkyViewInverse;

// One full-screen mode the device offers (sizes 640x480, 800x600, 1024x768,
// 1280x1024 only).
struct CPVideoMode {
  int32_t height = 0;
  int32_t width = 0;
  PFormat format = FMT_UNKNOWN;
  friend bool operator==(const CPVideoMode&, const CPVideoMode&) = default;
};

// A point of the radial-blur grid and the direction from the screen centre.
struct CPBlurPoint {
  PVector2 position;
  PVector2 direction;
};

class CPRender : public CPTask {
 public:
  static constexpr int kMaxLights = 30;
  static constexpr int kBlurGridSize = 5;

  CPRender();
  ~CPRender() override;

  static CPRender* Instance() { return s_instance; }

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPRender"; }
  // Creates the device and draws the loading screen at 0 per cent. False
  // (reported) when the device cannot be created.
  bool Start() override;
  void Update() override { RenderFrame(); }
  // Releases the device; later drawing calls do nothing.
  void Stop() override;
  int32_t GetTaskType() const override { return TASK_SYSTEM; }

  // One frame: a cleared back buffer, presented. Skipped while the device is lost.
  void RenderFrame();
  // Fills the present parameters from the settings and creates the device.
  GfxResult CreateDevice();
  // Lists the supported full-screen modes and logs them (full screen only).
  void EnumVideoModes();
  // Default transforms, render states, texture stages, samplers, material and
  // fog, with the stored ambient and fog colours.
  void SetDefaultStates();
  // Filters of samplers 0 and 1: anisotropic when the setting "aniso" is above
  // 0, else linear.
  void SetSamplerFilter();
  // The device-loss sequence: device objects are told "lost", the device is
  // reset with the stored parameters, then they are told "reset" and the
  // default states are set again. When the reset fails the objects stay lost
  // (reported) and frames are skipped until a later reset succeeds.
  void ResetDevice();
  // Draws and presents the loading screen: "data\textures\publisher.tga" over
  // the screen and the "data\textures\load.tga" bar along pixel rows 758 to
  // 768, percent x 10.24 pixels long. The images load on the first call that
  // finds them missing.
  void DrawLoadingScreen(int32_t percent);
  // Lets the loading screen's images go (the splash alone is over 5 MB in
  // the driver): the shell calls it once start-up is over; a later loading
  // screen loads them again.
  void ReleaseLoadingScreen();

  // ---- The frame's drawing (PRender_Frame.cpp, PRender_Lights.cpp) ----
  // Files a material in the render queue (CPMaterial::Enqueue calls it once
  // while the material is not queued).
  void EnqueueMaterial(CPMaterial* material);
  // The layer is drawn with the camera (referenced) from now on.
  void SetLayerCamera(int32_t layer, CPBaseCamera* camera);
  // The layer's fixed world transform.
  void SetLayerWorldMatrix(const PMatrix& matrix, int32_t layer);
  CPRenderQueue& GetRenderQueue() { return m_renderQueue; }
  // A block to be filled this frame (referenced); the frame fills and then
  // forgets every block registered with it.
  void AddRenderBlock(CPRenderBlock* block);
  // The block everything in the 3-D scene is submitted to, made by Start;
  // empty before.
  CPSmartPtr<CPRenderBlock> GetRenderBlock() const;
  // The level's block of static geometry (the setting "static"): a new block
  // with one pair of static buffers of the capacities (0: the defaults),
  // replacing any earlier one. The level writes its static objects into it
  // once (CPRenderBlock::BeginStatic, AddStaticObjectTree, EndStatic) and
  // submits them to it every frame with AddObjectTree; the frame draws it
  // like the dynamic block. Null when the buffers cannot be made.
  CPRenderBlock* CreateStaticBlock(int vertexCapacity, int indexCapacity);
  // Empty while no level made one.
  CPSmartPtr<CPRenderBlock> GetStaticBlock() const;
  // Drops the static block (the level's end).
  void DeleteStaticBlock();
  // The ground-shadow material: "shad2.fx" in layer 16; empty until Start
  // found a material manager.
  CPSmartPtr<CPMaterial> GetShadowMaterial() const { return m_shadowMaterial; }
  // A line of the frame, drawn in its colour (ARGB) after layer 20 when that
  // is the first layer drawn with a camera. Lines not drawn by the end of the
  // frame are dropped.
  void AddLine(uint32_t color, const PVector3& from, const PVector3& to);
  // Draws the line list and empties it.
  void FlushLines();
  const std::vector<CPVertex>& GetLines() const { return m_lines; }
  // Fades the screen to black: 1 shows the scene, 0 is black (values outside
  // 0..1, and not-a-number, are brought into it).
  void SetFade(float value);
  // 256 x the last SetFade value (256 at start: no fade).
  float GetFade() const { return m_fade; }

  // Puts the frame's lights on the device as lights 0 to count - 1 (the last
  // directional one becomes the main light), switches the others off and
  // empties the list.
  void ApplyLights();
  // Stores the ambient colour (as floats r, g, b, 1 too) and sets it on the device.
  void SetAmbient(uint32_t color, float red, float green, float blue);
  // Screen pixels of a direction from the world origin, seen with the main
  // camera's orientation (60 degrees, 4:3); z is 0.
  PVector3 WorldToScreen(const PVector3& point) const;
  // The shared static mesh of the name (compared in lower case): the first
  // call makes it from the data, later calls return it and ignore their data.
  // Owned by the renderer.
  CPStaticMesh* GetStaticMesh(const std::string& name, const CPVertex* vertices,
                              const uint16_t* indices, int vertexCount, int indexCount);
  // The last directional light ApplyLights put on the device.
  const PLight& GetMainLight() const { return m_mainLight; }
  const PMatrix& GetSkyViewProjection() const { return m_skyViewProjection; }

  // Replaces the sky with the one of "skyscape<number>.txt". When the file is
  // missing or malformed, or no sky factory is registered, the renderer has
  // no sky afterwards and the frame clears to the fog colour and applies the
  // lights itself.
  void LoadSky(int32_t number);
  // Null while no sky is loaded.
  CPSky* GetSky() const { return m_sky.get(); }
  // Deletes the sky (its device resources go with it).
  void DeleteSky() { m_sky.reset(); }
  // The factory LoadSky makes skies with; null (the start) means no sky.
  static void SetSkyFactory(CPSkyFactory factory) { s_skyFactory = factory; }

  // Null before Start and after Stop.
  IGfxDevice* GetDevice() const { return m_device.get(); }
  const PPresentParameters& GetPresentParameters() const { return m_present; }
  const std::vector<CPVideoMode>& GetVideoModes() const { return m_videoModes; }
  PFormat Get16BitFormat() const { return m_format16; }
  PFormat Get32BitFormat() const { return m_format32; }
  uint32_t GetMaxAnisotropy() const { return m_maxAnisotropy; }

  // Lights gathered for this frame (at most kMaxLights); emptied every frame
  // and on a failed reset.
  std::array<PLight, kMaxLights>& GetLights() { return m_lights; }
  int32_t GetLightCount() const { return m_lightCount; }
  void SetLightCount(int32_t count) { m_lightCount = count; }
  // Scale of the light and ambient colours handed to the shared effects.
  float GetLightIntensity() const { return m_lightIntensity; }
  void SetLightIntensity(float intensity) { m_lightIntensity = intensity; }
  // The ambient colour as an ARGB word and as floats (r, g, b, 1).
  uint32_t GetAmbientColor() const { return m_ambientColor; }
  const PVector4& GetAmbient() const { return m_ambient; }
  void SetStoredAmbient(uint32_t color, const PVector4& ambient) {
    m_ambientColor = color;
    m_ambient = ambient;
  }
  // The fog colour the default states put on the device.
  uint32_t GetFogColor() const { return m_fogColor; }
  void SetFogColor(uint32_t color) { m_fogColor = color; }
  // The radial-blur grid (rows of kBlurGridSize points), built by Start when
  // the setting "blur" is on; empty otherwise.
  std::vector<CPBlurPoint>& GetBlurGrid() { return m_blurGrid; }
  float GetBlurAmount() const { return m_blurAmount; }
  void SetBlurAmount(float amount) { m_blurAmount = amount; }
  // The level's cables: the level loader empties and refills the list; no
  // drawing reads it.
  std::vector<CPWire>& GetWires() { return m_wires; }
  // Motion blur as the scripts, the vehicles' bonus effects and the level
  // loader set it (flag and amount); no drawing reads them.
  int32_t GetMotionBlur() const { return m_motionBlur; }
  void SetMotionBlur(int32_t on) { m_motionBlur = on; }
  float GetMotionBlurAmount() const { return m_motionBlurAmount; }
  void SetMotionBlurAmount(float amount) { m_motionBlurAmount = amount; }
  // 150 while a vehicle's bonus effect runs, else 255; no drawing reads it.
  uint8_t GetBlurAlpha() const { return m_blurAlpha; }
  void SetBlurAlpha(uint8_t alpha) { m_blurAlpha = alpha; }
  // The post effects (bloom and motion blur).
  CPBloom& GetBloom() { return m_bloom; }
  // The parameter (0 to 18) the tuning script functions step through; the
  // renderer does not read it.
  int32_t GetTuningIndex() const { return m_tuningIndex; }
  void SetTuningIndex(int32_t index) { m_tuningIndex = index; }
  IGfxTexture* GetSplashTexture() const { return m_splash.get(); }
  IGfxTexture* GetProgressTexture() const { return m_progress.get(); }

 private:
  void BuildBlurGrid();
  // Loads a loading-screen image unless it is already there. A missing file
  // leaves it empty (read again next time); a file that cannot be made into a
  // texture is reported once and replaced by "error.tga" (or, failing that,
  // the built-in error picture).
  void LoadScreenTexture(const char* path, std::unique_ptr<IGfxTexture>* texture);
  // Presents the back buffer; counts "window.resize" when the window the
  // picture went into has another size than at the previous Present.
  void PresentBackBuffer();

  static CPRender* s_instance;
  static CPSkyFactory s_skyFactory;

  std::unique_ptr<IGfxTexture> m_splash;
  std::unique_ptr<IGfxTexture> m_progress;
  // The loading screen's bar at its last draw, in pixels; none before the first.
  std::optional<float> m_loadingBar;
  // The window the last Present showed the picture in.
  PWindowSize m_presentedWindow;
  std::vector<CPWire> m_wires;
  int32_t m_motionBlur = 0;
  float m_motionBlurAmount = 0.0f;
  uint8_t m_blurAlpha = 255;
  int32_t m_tuningIndex = 0;
  float m_lightIntensity = 2.0f;
  std::array<PLight, kMaxLights> m_lights{};
  int32_t m_lightCount = 0;
  PPresentParameters m_present;
  std::unique_ptr<IGfxSystem> m_system;
  std::unique_ptr<IGfxDevice> m_device;
  std::vector<CPVideoMode> m_videoModes;
  PFormat m_format16 = FMT_UNKNOWN;
  PFormat m_format32 = FMT_UNKNOWN;
  uint32_t m_ambientColor = 0;
  PVector4 m_ambient;
  std::vector<CPBlurPoint> m_blurGrid;
  float m_blurAmount = 0.0f;
  uint32_t m_maxAnisotropy = 1;
  uint32_t m_fogColor = 0;

  // The frame's drawing.
  // Makes the dynamic render block.
  void StartFrame();
  // Gives layer 195 a new screen camera: pixels, top-left origin.
  void SetScreenCamera();
  // Forgets the frame's submissions, lights and lines.
  void EndFrame();
  // The steps of RenderFrame: the render blocks' batches written into their
  // buffers; the target cleared, the sky's view set and the sky drawn (or
  // the frame's lights applied); every layer drawn, with the post effects
  // before the first screen layer and the lines after the line layer.
  void FillFrameBuffers();
  void ClearAndDrawSky();
  void DrawLayers();
  void DrawLayer(CPRenderLayer& layer);
  void DrawBatch(const CPIVBlock& batch, IGfxEffect& effect, uint32_t passes,
                 const CPRenderLayer& layer);
  void BindBuffers(IGfxVertexBuffer* vertices, IGfxIndexBuffer* indices);
  void DrawFade();
  void SetSharedEffectValues();

  // Owned objects first: the queue and the block list refer to them.
  std::unique_ptr<CPBaseCamera> m_screenCamera;
  std::unique_ptr<CPRenderBlock> m_renderBlock;
  std::unique_ptr<CPRenderBlock> m_staticBlock;
  CPRenderQueue m_renderQueue;
  std::vector<CPSmartPtr<CPRenderBlock>> m_renderBlocks;
  CPSmartPtr<CPMaterial> m_shadowMaterial;
  bool m_lineFlag = false;
  std::vector<CPVertex> m_lines;
  float m_fade = 256.0f;
  int32_t m_fadeMax = 256;
  IGfxVertexBuffer* m_boundVertices = nullptr;
  IGfxIndexBuffer* m_boundIndices = nullptr;
  // Set while an object's own world matrix is on the device.
  bool m_objectTransform = false;
  PLight m_mainLight{};
  PMatrix m_skyViewProjection;
  std::unordered_map<std::string, std::unique_ptr<CPStaticMesh>> m_staticMeshes;
  // Last: their device resources go before the device.
  CPBloom m_bloom;
  std::unique_ptr<CPSky> m_sky;
};

inline CPRender* GetRender() {
  return CPRender::Instance();
}
