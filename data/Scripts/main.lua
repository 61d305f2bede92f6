-- The demo's main script: it loads and starts the current mission's level
-- (level1 to level3), with the demo music looping and the picture fading in,
-- opens the menus over it, drives the player's car from the keys while the
-- race runs and turns the music and the sounds down and up (F5 to F8). When
-- a race ends it pays the medal's money, keeps the medal, saves a profile the
-- player named or loaded (the first "Player" is saved only when the player
-- says so on the Saves screen) and shows the result; "next" goes on to the
-- next level. The level tells the group
-- "action_listener" the car's handle ("player_car"); the input task sends
-- every bound key as "key_action" with the parameters action name and "1"
-- when the key goes down, "0" when it goes up.
-- Each frame the script takes the commands sent to it, then hands the frame
-- back to the engine.
PlayMusic("demo.ogg")

-- The picture fades in from a dim first frame of the level (never a black
-- one after the loading screen); a long frame, such as the one that loaded
-- the level, counts as a short one, so the fade takes its time.
local kFadeStart = 0.25
local kFadeRate = 0.6
local kLongestFadeStep = 0.1
local fade = kFadeStart
SetFade(fade)
-- The player's car setup (its weapons among it), the difficulty and the car
-- model the level loads; a profile of its own until the player names one,
-- and the money to start.
local kCarModel = "gaz_3110_main"
local kFirstProfile = "Player"
local kStartMoney = 1000
local kLevelCount = 3
-- The money a medal pays: gold, silver, bronze.
local kRewards = { [0] = 1000, [1] = 600, [2] = 300 }
InitPlayer()
SetDifficult(false)
SetPlayerName(kCarModel)
SetProfileName(kFirstProfile)
SetMoney(kStartMoney)

local car = nil
-- Keys held down, by action name.
local held = {}
local kNitroStrength = 20
local kNitroSeconds = 1

-- The drive input of the keys held: forwards, or braking and reversing;
-- left steers positive (the car keeps to its track: steering leans it in the
-- air, the nose up for left).
local function Drive()
  if not car then
    return
  end
  local throttle = 0
  if held.accelerate then throttle = throttle + 1 end
  if held.brake then throttle = throttle - 1 end
  local steering = 0
  if held.steer_left then steering = steering + 1 end
  if held.steer_right then steering = steering - 1 end
  SetCarParams(car, throttle, steering)
end

-- Keys that turn the music and the sounds down or up a tenth.
local kVolumeKeys = {
  music_down = { name = "Music volume", get = GetMusicVolume, set = SetMusicVolume, step = -0.1 },
  music_up = { name = "Music volume", get = GetMusicVolume, set = SetMusicVolume, step = 0.1 },
  sound_down = { name = "Sound volume", get = GetSoundVolume, set = SetSoundVolume, step = -0.1 },
  sound_up = { name = "Sound volume", get = GetSoundVolume, set = SetSoundVolume, step = 0.1 },
}

local function KeyAction(action, state)
  local down = state == "1"
  held[action] = down
  if action == "accelerate" or action == "brake" or action == "steer_left"
      or action == "steer_right" then
    Drive()
  elseif action == "handbrake" then
    if car then SetBrake(car, down) end
  elseif action == "nitro" then
    if down then PlayerNitro(kNitroStrength, kNitroSeconds) end
  elseif action == "camera" then
    if down then ChangeGameCamera() end
  elseif down and kVolumeKeys[action] then
    local key = kVolumeKeys[action]
    local volume = math.max(0, math.min(1, key.get() + key.step))
    key.set(volume)
    print(string.format("%s: %d%%", key.name, volume * 100 + 0.5))
  end
end

-- How long the car runs on past the finish (without the menus) before the
-- race starts again.
local kRestartSeconds = 4
local finishedFor = nil

-- The race itself is the car's own script ("jeep"): the level starts with
-- its car held at the start, and the race begins only while "racing" holds
-- (the car's "player_car" brings the word to "jeep"). The level starts in the
-- frame that loaded it: the first frame after the loading screen shows it.
-- Its lens flare follows the sun (the setting "lensflare" turns it off).
local function StartRace()
  local mission = GetCurrentMission()
  if mission < 1 or mission > kLevelCount then
    SetCurrentMission(1)
  end
  InitLevel("level" .. GetCurrentMission())
  StartLevel()
  SetLensFlare(0, 0, 0)
  finishedFor = nil
end

-- When the car has fallen off the world, or (without the menus) after the
-- finish, the race starts again from the start line.
local function CheckRestart()
  local x, y, z = GetPlayerPosition()
  if finishedFor == nil and z and z < -50 then
    finishedFor = 0
  elseif finishedFor ~= nil then
    finishedFor = finishedFor + GetDeltaTime()
    if finishedFor > kRestartSeconds then
      StartRace()
    end
  end
end

-- The interface screens: the main menu over the level, the pause screen that
-- Escape opens during the race, and the race's messages (their scripts are
-- mainmenu.lua, pausemenu.lua and game_interface.lua). The menus tell this
-- script when the race runs ("race" with "1" or "0") and when it starts
-- again ("restart"); the keys drive the car only while it runs. Layouts
-- exist for the screen widths the start dialog offers; at any other width
-- the screens would be empty, so none is made and the race runs at once,
-- without menus or messages.
local kMenuWidths = {[640] = true, [800] = true, [1024] = true}
local racing = not kMenuWidths[GetCurrentResolution()]
local pauseMenu = nil
-- The screens the menus open by name ("open" with the name).
local screens = {}
if not racing then
  -- The race's panel, under the menus.
  SilentActivateInterface(CreateInterface("panel", -1))
  SilentActivateInterface(CreateInterface("message", 0))
  pauseMenu = CreateInterface("pause", 0)
  for _, name in ipairs({ "mainmenu", "profile", "saves", "shop", "results" }) do
    screens[name] = CreateInterface(name, 0)
  end
  ActivateInterface(screens.mainmenu)
end
-- The level stands behind the menus; without them the race runs at once.
StartRace()

-- The car's other scripts (its guns) hear whether the race runs
-- ("racing" with "1" or "0"), so that keys pressed under a menu do nothing.
local function TellRacing()
  SendCommandByCategory("action_listener", "racing", racing and "1" or "0")
end

-- A menu coming or going lets go of every key, the brake included.
local function ReleaseKeys()
  held = {}
  Drive()
  if car then SetBrake(car, false) end
  TellRacing()
end

-- Whether the player named or loaded a profile ("profile" from its screens).
local profileChosen = false

-- The race's end: a finish pays its medal's money and keeps the medal (the
-- mission's best), the next mission opens, and a chosen profile is saved.
local function RaceOver(kind, seconds, medal)
  local mission = GetCurrentMission()
  local reward = 0
  if kind == "finish" then
    medal = tonumber(medal) or 4
    reward = kRewards[medal] or 0
    SetMoney(GetMoney() + reward)
    SetLevelMedalTime(mission - 1, tonumber(seconds) or 0, medal)
    SetNumRacesPassed(math.max(GetNumRacesPassed(), math.min(mission + 1, kLevelCount)))
    if profileChosen then
      SaveGame()
    end
  end
  if not screens.results then
    finishedFor = 0
    return
  end
  racing = false
  ReleaseKeys()
  ActivateInterface(screens.results)
  SendCommandByName("results", "result",
                    string.format("%s,%s,%d,%d,%.2f", kind, seconds or "0", medal or 4, reward,
                                  GetMoney()))
end

local function MenuCommand(command)
  if command == "race_over" then
    RaceOver(GetCurrentParams(globalObject))
  elseif command == "open" then
    -- The screen's name, and a command it takes once it is open.
    local name, mode = GetCurrentParams(globalObject)
    local screen = screens[name]
    if screen then
      ActivateInterface(screen)
      if mode then
        SendCommandByName(name, mode, "")
      end
    end
  elseif command == "profile" then
    profileChosen = true
  elseif command == "next" then
    SetCurrentMission(GetCurrentMission() % kLevelCount + 1)
    racing = true
    StartRace()
  elseif command == "race" then
    racing = GetCurrentParams(globalObject) == "1"
    ReleaseKeys()
  elseif command == "restart" then
    StartRace()
  elseif command == "standart_action" then
    local key, state = GetCurrentParams(globalObject)
    if racing and pauseMenu and key == "escape" and state == "1" then
      racing = false
      ReleaseKeys()
      ActivateInterface(pauseMenu)
    end
  end
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "player_car" then
      car = StringToPointer(GetCurrentParams(globalObject))
      Drive()
      TellRacing()
      if racing then
        SendCommandByName("jeep", "start_race", "")
      end
    elseif command == "key_action" then
      if racing then
        KeyAction(GetCurrentParams(globalObject))
      end
    else
      MenuCommand(command)
    end
  end
  -- Held keys drive again once the countdown lets the car go.
  Drive()
  CheckRestart()
  if fade < 1 then
    fade = math.min(1, fade + math.min(GetDeltaTime(), kLongestFadeStep) * kFadeRate)
    SetFade(fade)
  end
  Update()
end
