/*
 * Pick-ups lie in the level until Update sees the player within reach, or until their lifetime
 * ends. After a pick-up, Update calls Apply each frame. Money, armour and super kinds act once and
 * end the shot. The time kind runs ApplyTime frame by frame: it slows the game, holds, then
 * recovers. While it runs, m_holdsTime marks that this shot owns the global time scale, so the
 * destructor can restore normal speed. Effects are launched as further shots through the weapons
 * system.
 */
#include "weapons/PBonusShot.h"

#include <algorithm>

#include "Sound/NSound.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "weapons/PShotLevel.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"

namespace {

constexpr float kSlowest = 0.5f;
constexpr float kEaseRate = 0.25f;
constexpr float kSlowingEnds = 2;
constexpr float kHoldingEnds = 18;
constexpr float kRecoveringEnds = 20;

void SendToGameMenu(const std::string& command, const std::string& params) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToScript("gamemenu", command, params);
  }
}

// Sets the game's time scale and the sound rate together, so sounds slow with the game.
void SetGameSpeed(float scale) {
  g_TimeScale = scale;
  CNSound::SetGlobalRateFactor(scale);
}

}  // namespace

CPBonusShot::~CPBonusShot() {
  if (m_holdsTime) {
    SetGameSpeed(1.0f);
  }
}

bool CPBonusShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(7);
  const std::string model = params.Text(0, "model");
  m_appearEffect = params.Text(1, "appear effect", true);
  m_vanishEffect = params.Text(2, "vanish effect", true);
  m_pickUpEffect = params.Text(3, "pick-up effect", true);
  m_lifetime = params.Number(4, "lifetime");
  m_kindWord = params.Text(5, "kind");
  constexpr const char* kWords[] = {"time", "money", "armor", "super"};
  const auto word = std::find(std::begin(kWords), std::end(kWords), m_kindWord);
  // The kind check runs only after the earlier reads succeeded.
  if (params.IsGood() && word == std::end(kWords)) {
    // The four are all the game knows; any other word would make a pick-up
    // that does nothing.
    params.Fail("parameter 6 (kind) \"" + m_kindWord +
                "\" is none of \"time\", \"money\", \"armor\", \"super\"");
  }
  if (!params.IsGood()) {
    return false;
  }
  // The index into kWords matches the EKind values in order: "time" becomes 0, "super" 3.
  m_kind = EKind(word - std::begin(kWords));
  CopyModel(model);
  return CPShot::SetParams(params);
}

// Copies the prototype's base shot, sound and parameters. Age, phase and availability are left at
// their defaults for Launch to set.
CPSmartPtr<CPShot> CPBonusShot::Clone() {
  auto* clone = new CPBonusShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  clone->m_appearEffect = m_appearEffect;
  clone->m_vanishEffect = m_vanishEffect;
  clone->m_pickUpEffect = m_pickUpEffect;
  clone->m_lifetime = m_lifetime;
  clone->m_kind = m_kind;
  clone->m_kindWord = m_kindWord;
  return clone;
}

// Nothing is launched for an empty effect name or when there is no weapons system.
void CPBonusShot::LaunchEffect(const std::string& name, const PVector3& direction) const {
  if (CPWeaponsSystem* weapons = GetWeaponsSystem(); weapons && !name.empty()) {
    weapons->CreateShot(name, GetPosition(), direction, -1.0f, {}, 0);
  }
}

void CPBonusShot::Launch(const PVector3& position, const PVector3& direction, float value,
                         CPSmartPtr<CPGameObject> owner, int32_t extra) {
  // Resets the shot to lying, fresh and at full speed, ready for the next pick-up.
  m_available = true;
  m_age = 0;
  m_phase = kSlowing;
  m_timeScale = 1.0f;
  CPShot::Launch(position, direction, value, std::move(owner), extra);
  SetPosition(position);
  UpdateTransform();
  SetVisible(true);
  LaunchEffect(m_appearEffect, PVector3(0, 0, 1));
}

bool CPBonusShot::Update() {
  if (m_available) {
    // The age counts frame time while the shot lies. After a pick-up it is reset to 0 and counts
    // real seconds in ApplyTime.
    m_age += g_FrameTime;
    if (m_age >= m_lifetime) {
      LaunchEffect(m_vanishEffect, PVector3(0, 0, 1));
      return false;
    }
    IPShotLevel* level = GetShotLevel();
    CPGameObject* player = level ? level->GetShotPlayer() : nullptr;
    if (player) {
      const float dx = player->GetPosition().x - GetPosition().x;
      const float dy = player->GetPosition().y - GetPosition().y;
      // Reach is measured on x and y only, squared: with kReach 2, a player at (1.5, 1.5) is 4.5
      // away squared, which is not under 4.
      if (dx * dx + dy * dy < kReach * kReach) {
        LaunchEffect(m_pickUpEffect, PVector3(0, 0, 5));
        m_available = false;
        SetVisible(false);
        m_age = 0;
      }
    }
    return true;
  }
  // Apply returning false ends the shot; only the time kind keeps it alive.
  return Apply();
}

// Each kind counts "struck" where it gives what it gives.
bool CPBonusShot::Apply() {
  switch (m_kind) {
    case kTime:
      // Counted on the first applying frame, before ApplyTime sets m_holdsTime.
      if (!m_holdsTime) {
        CountEvent("struck");
      }
      return ApplyTime();
    case kMoney:
      if (CPGameData* data = GetGameData()) {
        data->SetMoney(data->GetMoney() + kMoneyAmount);
        CountEvent("struck");
      }
      return false;
    case kArmor:
      if (IPShotLevel* level = GetShotLevel()) {
        level->AddPlayerArmour(kArmourAmount);
        CountEvent("struck");
      }
      SendToGameMenu("update_game_interface", "");
      return false;
    case kSuper:
      if (CPGameData* data = GetGameData()) {
        const int32_t charges = data->GetWorkingCarSetup().superWeaponCount;
        // At 3 charges nothing is given and nothing is counted.
        if (charges < kMaxSuperCharges) {
          data->SetWorkingSuperWeaponCount(charges + 1);
          CountEvent("struck");
        }
      }
      SendToGameMenu("update_game_interface", "");
      return false;
  }
  return false;
}

bool CPBonusShot::ApplyTime() {
  // A time scale of 0 is the scripts' (the pause screen's): slow motion
  // waits, or setting its own scale would run the race on under the pause.
  if (g_TimeScale == 0.0f) {
    return true;
  }
  // The frame time carries the time scale this bonus set: real seconds.
  const float real = m_timeScale > 0 ? g_FrameTime / m_timeScale : 0;
  m_age += real;
  m_holdsTime = true;
  if (m_phase == kSlowing) {
    // The scale falls 0.25 per real second, so 1 reaches 0.5 after 2 seconds, where kSlowingEnds
    // also stops slowing.
    m_timeScale -= real * kEaseRate;
    if (m_timeScale < kSlowest || m_age >= kSlowingEnds) {
      m_timeScale = kSlowest;
      m_phase = kHolding;
    }
  } else if (m_phase == kHolding) {
    // Holding lasts until 18 real seconds after the pick-up.
    if (m_age >= kHoldingEnds) {
      m_phase = kRecovering;
    }
  } else {
    // The scale rises back by 0.25 per second, from 0.5 to 1 in 2 seconds, ending at 20 seconds.
    m_timeScale += real * kEaseRate;
    if (m_timeScale > 1.0f || m_age >= kRecoveringEnds) {
      m_timeScale = 1.0f;
      m_holdsTime = false;
      SetGameSpeed(1.0f);
      return false;
    }
  }
  SetGameSpeed(m_timeScale);
  return true;
}
