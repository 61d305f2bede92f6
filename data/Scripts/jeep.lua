-- The demo's race, the script of the player's car: the level gives it the
-- car ("add_object") as the car is made, and tells it when the car crosses
-- the finish ("game_over"). It reads the mission's checkpoints and holds the
-- car and the computer cars at the start while the camera circles it; once
-- "main" says the race begins ("start_race"; behind the menus it does not) a
-- three-second countdown runs, then it releases them and starts the race
-- clock; the checkpoint arch
-- (with the pointer over it) moves on to the next checkpoint each time the
-- car passes one, and the times go to the log ("print"). The race is against the mission's medal
-- times: the finish within the third is a medal, after it the time is up.
-- Either way "main" hears of it ("race_over" with "finish", the seconds and
-- the medal, or "timeup"). The level gives it each computer car too
-- ("opponent_car"): each takes the setup's second weapon (the machine gun
-- at the start), the first of a race the plasma gun when the setup carries
-- one (computer cars carry the player's weapons), and, while the race runs,
-- fires bursts whenever the car is ahead of it within reach; the level aims
-- a held gun at the car. The car takes the damage of what hits it
-- ("damage": shots, blasts, blows, lightning) on its armour; when the armour
-- is spent ("player_dead") the car is wrecked where it is and "main" hears
-- that the race is lost ("race_over" with "destroyed" and the seconds). The
-- road's contacts and lightning are roadside.lua's.
dofile("Data\\Scripts\\roadside.lua")

local kCountdownSeconds = 3
-- Gold, silver and bronze, in seconds, of the missions (levels) 1 to 3.
local kMedalTimes = { { 45, 55, 70 }, { 38, 46, 60 }, { 52, 63, 80 } }

local kOpponentReach = 40
-- Computer cars fire bursts of this long every period, seconds.
local kBurst = 0.4
local kBurstPeriod = 2.5
local burstClock = 0
-- How long the wreck burns before the race is called lost.
local kWreckSeconds = 3
local wreckedFor = 0

local car = nil
-- The computer cars: each one's handle and whether it holds its trigger.
local opponents = {}
-- "idle", "ready", "countdown", "race", "destroyed" or "finished".
local state = "idle"
local countdown = 0
local beeps = 0
-- The arch positions, in the mission's order; the last is the finish line.
local checkpoints = {}
local nextCheckpoint = 1

local function FormattedTime()
  return string.format("%d:%02d.%02d", GetTime())
end

-- The mission's checkpoints: values 2 and 3 of each are where its arch
-- stands.
local function ReadCheckpoints()
  LoadMissionInfo("level" .. GetCurrentMission() .. ".txt")
  checkpoints = {}
  for i = 0, GetCheckPointsCount() - 1 do
    local x, y = GetCheckPointInfo(i)
    checkpoints[i + 1] = { x = x, y = y }
  end
  nextCheckpoint = 1
end

local function MarkCheckpoint(index)
  local checkpoint = checkpoints[index]
  if checkpoint then
    ChangeCheckpointPosition(checkpoint.x, checkpoint.y)
  end
end

-- The car waits at the start, held, until the race begins.
local function Prepare(handle)
  car = handle
  ReadCheckpoints()
  local times = kMedalTimes[GetCurrentMission()] or kMedalTimes[1]
  SetMedalTimes(times[1], times[2], times[3])
  ShowCheckPoint()
  MarkCheckpoint(1)
  LockPlayers(true)
  SetLevelStarted(false)
  SetUpdateTime(false)
  ClearLevelTimers()
  -- The start shot: the camera circles the car, looking at it from its
  -- middle.
  SetCamera(true)
  local x, y, z = GetPosition(car)
  if x then
    SetCameraPos(x, y, z + 1)
  end
  state = "ready"
end

local function StartCountdown()
  countdown = 0
  beeps = 0
  state = "countdown"
  -- The crates' count of damage is this race's.
  SendCommandByName("crate", "race_start", "")
  print("Race: " .. #checkpoints .. " checkpoints, the start in " .. kCountdownSeconds .. " s")
end

-- Enemies by the road: a pair at each of the mission's places, of the
-- types the mission draws for the checkpoint the place goes with: one on
-- the car's track, in the line of its guns and within reach of a blow as the
-- car passes, the other beside the road on alternate sides. They step out
-- as the car comes within sight (the line it keeps along the road is where
-- blasts and blows have put it). The places lie on flat road with flat road
-- before them, where the car's level guns reach an enemy on the track (a
-- mission without places of its own has a pair a little after the start and
-- before each checkpoint). They die with the level.
local kEnemyPlaces = {
  [1] = { { -500, 1 }, { -350, 1 }, { -255, 2 }, { -60, 3 }, { 530, 4 } },
  [2] = { { -400, 1 }, { -255, 1 }, { -80, 2 }, { 10, 3 }, { 230, 4 }, { 430, 5 } },
  [3] = { { -600, 1 }, { -490, 2 }, { -290, 3 }, { 60, 4 }, { 210, 5 }, { 430, 6 }, { 620, 7 } },
}
local kEnemySight = 50
-- The places whose enemies have not stepped out yet.
local enemyPlaces = {}

local function PlanEnemies()
  enemyPlaces = {}
  for _, place in ipairs(kEnemyPlaces[GetCurrentMission()] or {}) do
    enemyPlaces[#enemyPlaces + 1] = { x = place[1], checkpoint = place[2] }
  end
  if #enemyPlaces == 0 then
    enemyPlaces[1] = { x = GetPlayerPosition() + 70, checkpoint = 1 }
    for i, checkpoint in ipairs(checkpoints) do
      enemyPlaces[#enemyPlaces + 1] = { x = checkpoint.x - 60, checkpoint = i }
    end
  end
  for i, place in ipairs(enemyPlaces) do
    place.side = (i % 2 == 0) and 1 or -1
  end
end

local function PlaceEnemies()
  local x, y = GetPlayerPosition()
  local waiting = {}
  for _, place in ipairs(enemyPlaces) do
    if x and place.x - x <= kEnemySight then
      for _, offset in ipairs({ { 0, 0 }, { -20, 6 } }) do
        local kind = GetEnemyType(place.checkpoint, false)
        if kind ~= "" then
          AddEnemy(kind, place.x + offset[1], y + place.side * offset[2])
        end
      end
    else
      waiting[#waiting + 1] = place
    end
  end
  enemyPlaces = waiting
end

local function Go()
  LockPlayers(false)
  SetLevelStarted(true)
  ClearLevelTimers()
  SetUpdateTime(true)
  SetCamera(false)
  PlaySpecialSound("bonus_fast")
  -- The first checkpoint's pick-up waits on the road ahead.
  SetBonus(checkpoints[1].x - 150, 0, 0)
  PlanEnemies()
  RoadsideStart(GetCurrentMission())
  burstClock = 0
  state = "race"
  print("Race: go!")
end

-- One beep a second, then the start. A long frame (the one that loaded the
-- level, on a slow machine) counts as a short one, so the countdown is seen
-- whole; every second still gets its beep.
local kLongestCountdownStep = 0.25
local function Countdown(frameTime)
  countdown = countdown + math.min(frameTime, kLongestCountdownStep)
  while beeps < kCountdownSeconds and countdown >= beeps do
    print("Race: " .. (kCountdownSeconds - beeps))
    PlaySpecialSound("tone")
    beeps = beeps + 1
  end
  if countdown >= kCountdownSeconds then
    Go()
  end
end

-- A checkpoint is passed when the car's x reaches its arch; the finish line
-- (the last) is the level's to report.
local function Race()
  if GetTime2() > GetMedalTime(2) then
    state = "finished"
    RoadsideStop()
    SetUpdateTime(false)
    LockPlayer(true)
    SendCommandByName("game_interface", "show_message", "time up")
    SendCommandByName("main", "race_over", "timeup")
    print("Race: time up")
    return
  end
  if nextCheckpoint >= #checkpoints then
    return
  end
  local x = GetPlayerPosition()
  if x >= checkpoints[nextCheckpoint].x then
    print("Race: checkpoint " .. nextCheckpoint .. " at " .. FormattedTime())
    PlaySpecialSound("tone")
    nextCheckpoint = nextCheckpoint + 1
    MarkCheckpoint(nextCheckpoint)
    -- The next checkpoint's pick-up, by its chance, on the road before it,
    -- on the car's track.
    if checkpoints[nextCheckpoint] then
      local _, y = GetPlayerPosition()
      SetBonus(checkpoints[nextCheckpoint].x - 30, y or 0, nextCheckpoint - 1)
    end
  end
end

-- Steps a computer car on to the setup's weapon of that name; false when
-- the setup carries none. A car starts on the first slot, not yet taken, and
-- each step takes the next slot that holds a weapon.
local function TakeWeapon(handle, weapon)
  local slots = { GetRealCarInfo() }
  local steps = 0
  for _, slot in ipairs({ 2, 3, 1 }) do
    if slots[slot] ~= "" then
      steps = steps + 1
      if slots[slot] == weapon then
        for _ = 1, steps do
          SetNextWeapon(handle)
        end
        return true
      end
    end
  end
  return false
end

-- The car counts as in a computer car's line when it is ahead of it along
-- the track (+x) by more than it is aside, and within reach.
local function AimOpponents()
  local px, py = GetPlayerPosition()
  burstClock = (burstClock + GetDeltaTime()) % kBurstPeriod
  for _, opponent in ipairs(opponents) do
    local x, y = GetPosition(opponent.car)
    local fire = false
    if state == "race" and x and burstClock < kBurst then
      local dx, dy = px - x, py - y
      fire = dx > math.abs(dy) and dx * dx + dy * dy < kOpponentReach * kOpponentReach
    end
    if fire ~= opponent.firing then
      opponent.firing = fire
      SetShot(opponent.car, fire)
    end
  end
end

local function Finish()
  state = "finished"
  RoadsideStop()
  local seconds = GetTime2()
  local medal = 2
  if seconds <= GetMedalTime(0) then
    medal = 0
  elseif seconds <= GetMedalTime(1) then
    medal = 1
  end
  print("Race: finish, race time " .. FormattedTime())
  -- The seconds as the clock holds them, so that the result screen shows the
  -- time the log has, to the hundredth.
  SendCommandByName("main", "race_over", string.format("finish,%.17g,%d", seconds, medal))
end

-- The armour is spent: the car goes up and its wreck stays where it died.
local function Destroyed()
  state = "destroyed"
  wreckedFor = 0
  RoadsideStop()
  SetUpdateTime(false)
  local x, y, z = GetPosition(car)
  if x then
    Explosion("exp_small", x, y, z + 0.5)
  end
  Shot("wreck", car, 0, 0, 0)
  KillPlayer(car)
  LockPlayer(true)
  SendCommandByName("game_interface", "show_message", "destroyed!")
  print("Race: the car is destroyed at " .. FormattedTime())
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "damage" then
      local amount = tonumber(GetCurrentParams(globalObject)) or 0
      if car and state == "race" then
        DamagePlayer(car, amount)
      end
    elseif command == "player_dead" and car and state == "race" then
      Destroyed()
    elseif command == "add_object" then
      Prepare(StringToPointer(GetCurrentParams(globalObject)))
    elseif command == "start_race" and state == "ready" then
      StartCountdown()
    elseif command == "delete_object" then
      if StringToPointer(GetCurrentParams(globalObject)) == car then
        car = nil
        state = "idle"
        opponents = {}
        RoadsideStop()
      end
    elseif command == "opponent_car" then
      local handle = StringToPointer(GetCurrentParams(globalObject))
      if #opponents > 0 or not TakeWeapon(handle, "plasma") then
        SetNextWeapon(handle)
      end
      opponents[#opponents + 1] = { car = handle, firing = false }
    elseif command == "game_over" and state == "race" then
      Finish()
    elseif command == "enemy_death" then
      print("Race: " .. GetCurrentParams(globalObject) .. " down, " .. GetAICount() .. " left")
    end
  end
  if state == "countdown" then
    Countdown(GetDeltaTime())
  elseif state == "race" then
    Race()
    PlaceEnemies()
    RoadsideUpdate(GetCurrentMission(), car, GetPlayerPosition())
  elseif state == "destroyed" then
    wreckedFor = wreckedFor + GetDeltaTime()
    if wreckedFor >= kWreckSeconds then
      state = "finished"
      SendCommandByName("main", "race_over", string.format("destroyed,%.17g", GetTime2()))
    end
  end
  AimOpponents()
  Update()
end
