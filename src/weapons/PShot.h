// The shot: base of every projectile, explosion, pick-up and short-lived
// effect of the game. A shot is a scene object made by the weapons system from
// a prototype of "Data\weapons.dat" (CPWeaponsSystem): the prototype reads its
// line's parameters once, live shots are its clones, launched by name and
// advanced once a frame until they report that they have finished; then they
// wait in their prototype's pool to be launched again.
//
// The weapons system owns every shot it makes (prototypes, pooled and live
// shots) and deletes them; a shot owns its visual like every scene object.
// The launch sound belongs to the weapons system's sound cache and is shared
// by every shot that names the same file and mode. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Render/PVertex.h"
#include "Sound/NSound.h"
#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"
#include "platform/Random.h"
#include "platform/gfx/GfxTypes.h"
#include "world/PGameObject.h"

class CPShotParamReader;

// The rotation that turns an object's local -y axis onto the direction. A
// direction along +y turns it half round about z; a zero direction leaves the
// object as it is.
PQuaternion ShotOrientation(const PVector3& direction);

// A number from 0 to 1 from the game's random sequence (Rand() / 32767).
inline float ShotRandom01() {
  return float(Rand()) / float(kRandMax);
}
// Three such numbers, drawn x first, then y, then z: C++ leaves the order of
// draws in one argument list open, and a race must repeat on any compiler.
inline PVector3 ShotRandomVector01() {
  PVector3 r;
  r.x = ShotRandom01();
  r.y = ShotRandom01();
  r.z = ShotRandom01();
  return r;
}
// The vector (0, 0, length) turned by three angles of 2 pi r each, drawn
// yaw, pitch, then roll (a D3DX yaw-pitch-roll turn), to the bit of the full
// turn: only the turn's z row, made of yaw and pitch, reaches the result, so
// the roll's sine and cosine and two matrix products are spared.
PVector3 ShotRandomTurnOfUp(float length);
// The same for given angles (the roll cannot change the result).
PVector3 TurnOfUp(float length, float yaw, float pitch);

// The texture rectangles (left, top, right, bottom) of an atlas of the
// columns and rows (each at least 1), rows outer and columns inner.
std::vector<std::array<float, 4>> ShotAtlasFrames(int32_t columns, int32_t rows);

// Adds the light to the renderer's lights of this frame; left out when the
// list is full or there is no renderer.
void SubmitShotLight(const PLight& light);

class CPShot : public CPGameObject {
 public:
  // Named "CPShot"; value -1; a mesh visual of its own (render kind 0).
  explicit CPShot(const std::string& prototypeName);
  ~CPShot() override = default;

  uint32_t GetSize() const override { return sizeof(*this); }

  // A new shot of the same kind and prototype with the parameters its update
  // needs; the caller owns it. Empty for a kind that is never copied.
  virtual CPSmartPtr<CPShot> Clone() = 0;
  // One frame of the shot; false once it has finished.
  virtual bool Update() = 0;
  // Ends the shot where it is, as its update ends it, for its pool: a kind
  // that holds a body or runs tasks while it flies lets them go. The
  // others hold nothing their next launch does not set again.
  virtual void Recall() {}
  const std::string& GetPrototypeName() const { return m_prototypeName; }
  // Reads the kind's parameters from the list, then the launch sound (the
  // last entry: a file of "Data\Sounds" optionally followed by ",2d", or
  // "none"). Every kind checks what it reads; a list that does not fit is
  // refused with the reason in the reader; true when the list was taken.
  virtual bool SetParams(CPShotParamReader& params);
  // Starts the shot at the position along the direction: stores the value
  // (the kinds that take damage use a value of 0 or more in place of their
  // parameter), turns the object's -y axis onto the direction and plays the
  // launch sound from its start. The base neither moves the object nor keeps
  // the owner.
  virtual void Launch(const PVector3& position, const PVector3& direction, float value,
                      CPSmartPtr<CPGameObject> owner, int32_t extra);
  // The prototype names this kind may launch from its update or launch
  // (impact and secondary shots); the weapons file refuses prototypes that
  // launch themselves, directly or through others.
  virtual std::vector<std::string> GetLaunchedShotNames() const { return {}; }
  // Gives a clone the launch sound, its mode and the kind word.
  void CopySoundTo(CPShot& clone) const;
  // The kind word of the prototype's line ("trasser", "gib1", ...), which the
  // factory gives the prototype; the play's event counts go by it.
  const std::string& GetKindWord() const { return m_kindWord; }
  void SetKindWord(const std::string& word) { m_kindWord = word; }
  // The kind-name answer of the kinds that give one ("simple" for the
  // splashes and the gauss beam, "gib" for the debris); empty for the rest.
  virtual const char* GetKindName() const { return ""; }
  // Counts "<what>.<kind word>" among the play's events (CPEventCounts).
  void CountEvent(const char* what) const;

  const PVector3& GetLaunchPosition() const { return m_launchPosition; }
  const PVector3& GetLaunchDirection() const { return m_launchDirection; }
  float GetValue() const { return m_value; }
  CNSound* GetLaunchSound() const { return m_launchSound.Get(); }
  const std::string& GetSoundFile() const { return m_soundFile; }
  bool IsSound2D() const { return m_sound2D; }

 protected:
  // Without a visual (render kind 5), for a kind that never draws a mesh of
  // its own: its prototype and copies would only throw the mesh away.
  struct WithoutVisual {};
  CPShot(const std::string& prototypeName, WithoutVisual);

  // Becomes a copy of the model "<name>.rdf" (object loader, material layer
  // 20); unchanged when there is no loader or the model does not load.
  void CopyModel(const std::string& name);
  // The same for a model file name as written ("rocket.rdf"); true when the
  // model loaded.
  bool CopyModelFile(const std::string& fileName);
  // Becomes a white quad in world space (no owner moves it) in the material
  // of `order`, `effect` and `texture`, corner i with texture coordinates
  // `uv[i]`; the kind places the corners each update.
  void MakeWorldQuad(int32_t order, const std::string& effect, const std::string& texture,
                     const float (&uv)[4][2]);
  // The drawn corners of that quad (of the prototype's, in a copy), written
  // in place: the local corners stay shared with the prototype, so no copy
  // makes a list of its own. Empty when the visual is no such quad.
  std::span<CPVertex> GetWorldQuad() const;

  // Several kinds keep their current position and flight direction here.
  PVector3 m_launchPosition;
  PVector3 m_launchDirection;
  float m_value = -1.0f;

 private:
  std::string m_prototypeName;
  std::string m_kindWord;
  CPSmartPtr<CNSound> m_launchSound;
  std::string m_soundFile;
  bool m_sound2D = false;
};
