-- The tour: a player of our own that plays the demo over its three levels,
-- placed by scripts/tour before the demo's main script (in the same script,
-- so it sees what "main" is told). It presses the keys and the menus' buttons
-- as the input task and the screens would ("key_action" to the group
-- "action_listener", "button" to a screen's script), aims the guns at the
-- enemy it stands before as a player aims with the mouse, and steers nothing
-- else: the demo's own scripts play the races. On the way it fires every
-- weapon of the shop, drops mines, spends a super-weapon charge, drives
-- through the road's pick-ups and contacts, lets its car be destroyed once
-- and tries again, buys in between, looks at the best results, rebinds a
-- key, saves and loads, and ends the game. The game counts what happens
-- (MUD_EVENT_COUNTS_FILE); the tour only plays. Set TourShort to play the
-- first level alone.

local tourTime = 0
local tourSaw = {}
local TourRealUpdate = Update
local TourRealCommand = GetCurrentCommand

-- What "main" is told, counted by command.
function GetCurrentCommand(object)
  local command = TourRealCommand(object)
  if command then
    tourSaw[command] = (tourSaw[command] or 0) + 1
  end
  return command
end

local function Say(text)
  print(string.format("tour %7.2f: %s", tourTime, text))
end

local function Wait(seconds)
  local until_ = tourTime + seconds
  while tourTime < until_ do
    coroutine.yield()
  end
end

-- Waits until the test holds, at most `limit` seconds; false on the limit.
local function WaitUntil(test, limit)
  local until_ = tourTime + limit
  while not test() do
    if tourTime >= until_ then
      return false
    end
    coroutine.yield()
  end
  return true
end

local function Key(action, down)
  SendCommandByCategory("action_listener", "key_action", action .. (down and ",1" or ",0"))
end

local function Tap(action)
  Key(action, true)
  coroutine.yield()
  Key(action, false)
end

-- A screen's button pressed, as the screen tells its script (the script
-- of the screen "options" is "keys").
local function Press(screen, button)
  Say("presses " .. screen .. " " .. button)
  SendCommandByName(screen, "button", button)
end

local function CarX()
  local x = GetPlayerPosition()
  return x or 0
end

-- The car setup's weapons, armour and mine, as the shop fits them.
local function Fit(weapons, armor, mine)
  local setup = { GetCarInfo() }
  setup[1], setup[2], setup[3] = weapons[1], weapons[2], weapons[3]
  setup[8] = armor
  setup[10] = 3
  setup[11] = mine
  SetCarInfo(unpack(setup))
  CommitCarSettings()
  Say("fits " .. table.concat(weapons, ", ") .. ", armour '" .. armor .. "', mine " .. mine)
end

local function RaceOvers()
  return tourSaw.race_over or 0
end

-- One race: full throttle, and at each mark along the road (x) its action;
-- until the race is over (finish, time up or the car destroyed).
local function Race(marks, limit)
  table.sort(marks, function(a, b) return a.x < b.x end)
  local before = RaceOvers()
  WaitUntil(function() return IsRaceStarted() end, 10)
  Key("accelerate", true)
  local next = 1
  local over = WaitUntil(function()
    while marks[next] and CarX() >= marks[next].x do
      local x, y = GetPlayerPosition()
      Say(string.format("at %.1f, %.1f", x, y))
      marks[next].action()
      next = next + 1
    end
    return RaceOvers() > before
  end, limit)
  Key("accelerate", false)
  Key("fire", false)
  Say(over and "the race is over" or "the race did not end")
  Wait(4)
end

local function Fire(on)
  return function() Key("fire", on) end
end

local function Select(action)
  return function()
    Tap(action)
  end
end

local function Mine()
  return function() Tap("mine") end
end

-- The car brakes to a stop and stands for the seconds (its gun as it
-- was), then goes on.
local function Halt()
  Key("accelerate", false)
  Key("brake", true)
  WaitUntil(function() return GetPlayerSpeed() < 1 end, 6)
  Key("brake", false)
  Key("handbrake", true)
end

local function Stand(seconds)
  return function()
    Halt()
    Wait(seconds)
    Key("handbrake", false)
    Key("accelerate", true)
  end
end

-- The car comes slowly to a stop some 25 m before an enemy on its track,
-- firing once within reach, stands there for the seconds (then plays
-- `after`, if given), and fires on as it drives past. Only changes of a key
-- are sent.
local kShootingGap = 34
-- It fires from this far before the enemy: what it hits lies within the
-- reach of the guns' hits (about 30 m). The enemy on the car's track steps
-- out level with the car as the car comes this near (jeep.lua).
local kFiringReach = 50
-- Where the tour aims the guns, as a player aims with the mouse: the middle
-- of the enemy it stands before (nil: the demo's own aim down the road).
local kAimHeight = 0.8
local tourAim = nil
local function StandBefore(target, seconds, gap, near, after)
  return function()
    local stop = target - (gap or kShootingGap)
    local braking, driving, firing = nil, nil, false
    local lastX = CarX()
    WaitUntil(function()
      local x, speed = CarX(), GetPlayerSpeed()
      -- The brake held on a car that has stopped drives it backwards: a
      -- car past its stop that rolls back (a shot or a blast pushed it) has
      -- stopped as far as the tour cares.
      local forwards = x >= lastX
      lastX = x
      if not firing and x >= target - kFiringReach then
        -- The car's line shifts after the enemy stepped out on it (blasts,
        -- the walls): the guns stay on the enemy.
        local _, y, z = GetPlayerPosition()
        tourAim = { target, y, z + kAimHeight }
        Key("fire", true)
        firing = true
      end
      local brake = forwards and (x >= stop or speed > 14)
      local drive = not brake and x < stop and speed < 8
      if brake ~= braking then
        Key("brake", brake)
        braking = brake
      end
      if drive ~= driving then
        Key("accelerate", drive)
        driving = drive
      end
      return x >= stop and (speed < 1 or not forwards)
    end, 20)
    if near then
      -- On at a crawl to `near` before it: the road straightens a car a
      -- blast left askew, whose gun would otherwise fire past the enemy.
      Key("brake", false)
      WaitUntil(function()
        local creep = GetPlayerSpeed() < 3
        if creep ~= driving then
          Key("accelerate", creep)
          driving = creep
        end
        return CarX() >= target - near
      end, 20)
      Key("accelerate", false)
      Key("brake", true)
      WaitUntil(function() return GetPlayerSpeed() < 1 end, 6)
    end
    -- It stands on the handbrake while it fires.
    Key("brake", false)
    Key("accelerate", false)
    Key("handbrake", true)
    Key("fire", true)
    Say(string.format("stands at %.1f, %.1f for %s", CarX(), select(2, GetPlayerPosition()), target))
    Wait(seconds)
    if after then
      after()
    end
    Key("handbrake", false)
    Key("accelerate", true)
    WaitUntil(function() return CarX() > target + 8 end, 8)
    Key("fire", false)
    tourAim = nil
  end
end

-- The races, by level. A pair of enemies waits a little after the start
-- and before each checkpoint, one on the car's track: the car stops some way
-- before each of the kind not yet met and shoots it.
local kLevel1 = {
  -- The machine gun (the second slot, taken up at the start) at a robot
  -- (and the barrel by the crate heap, whose blast sets it burning), a
  -- zombie (crawling up to it) and the long-gun robot, firing on at the
  -- barrel on the track between them; a super-weapon charge; a mine where
  -- enemies wait (none by the robot on the track before the zombie: its
  -- blast beside the car leaves the car askew); the rockets (the third
  -- slot) down the road; the flame thrower (the first) to the finish.
  { x = -580, action = StandBefore(-500, 5) },
  { x = -335, action = StandBefore(-255, 6, nil, 8) },
  { x = -240, action = function() Tap("super_weapon") end },
  { x = -230, action = Fire(true) },
  { x = -140, action = StandBefore(-60, 5) },
  { x = 140, action = Select("next_weapon") },
  { x = 150, action = Fire(true) },
  { x = 250, action = Select("next_weapon") },
  { x = 555, action = Fire(false) },
  { x = 530, action = Mine() },
}

local kLevel2 = {
  -- The heavy gun (the first slot) at the heavy-gun robots, the shotgun
  -- robots and the aliens, the shotgun (the second) at the aliens; the
  -- homing rockets (the third) at the crate by the road past them; pulse
  -- mines where enemies wait.
  { x = -465, action = Select("prev_weapon") },
  { x = -400, action = Mine() },
  { x = -335, action = StandBefore(-255, 3) },
  { x = -160, action = StandBefore(-80, 3) },
  { x = -70, action = StandBefore(10, 4, 26, nil, function()
    Tap("next_weapon")
    Wait(2)
  end) },
  { x = 20, action = Select("next_weapon") },
  { x = 22, action = Fire(true) },
  { x = 60, action = Mine() },
  { x = 90, action = Fire(false) },
}

local kLevel3 = {
  -- The gauss gun (the second slot) at the zombie that blows itself up, the
  -- machine gun (the third) at the rocket robots and the aliens, the plasma
  -- gun (the first) down the rest of the road.
  { x = -680, action = StandBefore(-600, 2) },
  { x = -590, action = Select("next_weapon") },
  { x = -575, action = StandBefore(-490, 6) },
  { x = -375, action = StandBefore(-290, 3) },
  { x = -270, action = Select("next_weapon") },
  { x = -265, action = Fire(true) },
}

-- The car stops by the second level's aliens, no gun of its own firing,
-- until they have shot it to pieces.
local kStand = {
  { x = -60, action = Halt },
}

local function Tour()
  Say("starts")
  Wait(1)
  Press("mainmenu", "start")
  Race(kLevel1, 120)
  -- The finish saved the profile; on to the second level with new weapons
  -- and no armour.
  SetMoney(20000)
  Fit({ "hmgun", "shotgun", "ssrlauncher" }, "", "emcontact")
  Press("results", "next")
  if TourShort then
    Wait(2)
    Say("ends (short)")
    KillAllTasks()
    return
  end
  Race(kStand, 90)
  Key("handbrake", false)
  Fit({ "hmgun", "shotgun", "ssrlauncher" }, "titan", "emcontact")
  Press("results", "next")
  Race(kLevel2, 120)
  Fit({ "plasma", "gauss", "mgun" }, "titan", "contact")
  Press("results", "next")
  Race(kLevel3, 150)
  -- The menus: the best results, the keys, the saves.
  Press("results", "menu")
  Wait(2)
  Press("mainmenu", "records")
  Wait(1)
  SendCommandByName("records", "menu_right", "")
  Wait(1)
  Press("records", "back")
  Wait(1)
  Press("mainmenu", "options")
  Wait(1)
  Press("keys", "key1")
  Wait(0.5)
  -- The key the player presses, as the input task tells it.
  SendCommandByCategory("interface", "key_assign", "W,false")
  Wait(0.5)
  Press("keys", "key1")
  Wait(0.5)
  SendCommandByCategory("interface", "key_assign", "Up,false")
  Wait(0.5)
  Press("keys", "back")
  Wait(1)
  Press("mainmenu", "saves")
  Wait(1)
  Press("saves", "save")
  Wait(1)
  Press("saves", "slot1")
  Wait(1)
  Say("ends")
  KillAllTasks()
end

local tour = coroutine.create(Tour)

function Update()
  tourTime = tourTime + GetDeltaTime()
  if coroutine.status(tour) ~= "dead" then
    local ok, problem = coroutine.resume(tour)
    if not ok then
      print("Script Error!\ntour: " .. tostring(problem))
    end
  end
  if tourAim then
    SetWeaponPos(tourAim[1], tourAim[2], tourAim[3], nil)
  end
  return TourRealUpdate()
end
