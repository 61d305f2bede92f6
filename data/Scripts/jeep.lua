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
-- ("opponent_car"): each takes its machine gun and, while the race runs,
-- holds its trigger whenever the car is ahead of it within reach; the level
-- aims a held gun at the car.

local kCountdownSeconds = 3
-- Gold, silver and bronze, in seconds, of the missions (levels) 1 to 3.
local kMedalTimes = { { 45, 55, 70 }, { 38, 46, 60 }, { 52, 63, 80 } }

local kOpponentReach = 40

local car = nil
-- The computer cars: each one's handle and whether it holds its trigger.
local opponents = {}
-- "idle", "ready", "countdown", "race" or "finished".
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

-- Enemies by the road: a pair a little after the start and before each
-- checkpoint, of the types the mission draws for the checkpoint: one on the
-- car's track, in the line of its guns and within reach of a blow as the car
-- passes, the other beside the road on alternate sides. They die with the
-- level.
local function PlaceEnemies()
  local startX = GetPlayerPosition()
  local places = { { x = startX + 70, checkpoint = 1 } }
  for i, checkpoint in ipairs(checkpoints) do
    places[#places + 1] = { x = checkpoint.x - 60, checkpoint = i }
  end
  for i, place in ipairs(places) do
    local side = (i % 2 == 0) and 1 or -1
    for _, offset in ipairs({ { 0, 0 }, { -25, 6 } }) do
      local kind = GetEnemyType(place.checkpoint, false)
      if kind ~= "" then
        AddEnemy(kind, place.x + offset[1], side * offset[2])
      end
    end
  end
  print("Race: " .. GetAICount() .. " enemies by the road")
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
  PlaceEnemies()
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
    -- The next checkpoint's pick-up, by its chance, on the road before it.
    if checkpoints[nextCheckpoint] then
      SetBonus(checkpoints[nextCheckpoint].x - 30, 0, nextCheckpoint - 1)
    end
  end
end

-- The car counts as in a computer car's line when it is ahead of it along
-- the track (+x) by more than it is aside, and within reach.
local function AimOpponents()
  local px, py = GetPlayerPosition()
  for _, opponent in ipairs(opponents) do
    local x, y = GetPosition(opponent.car)
    local fire = false
    if state == "race" and x then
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

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      Prepare(StringToPointer(GetCurrentParams(globalObject)))
    elseif command == "start_race" and state == "ready" then
      StartCountdown()
    elseif command == "delete_object" then
      if StringToPointer(GetCurrentParams(globalObject)) == car then
        car = nil
        state = "idle"
        opponents = {}
      end
    elseif command == "opponent_car" then
      local handle = StringToPointer(GetCurrentParams(globalObject))
      -- The setup carries the machine gun in its second slot.
      SetNextWeapon(handle)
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
  end
  AimOpponents()
  Update()
end
