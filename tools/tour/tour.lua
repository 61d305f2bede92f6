-- The tour: a player of our own that plays the demo over its three levels,
-- placed by scripts/tour before the demo's main script (in the same script,
-- so it sees what "main" is told). It gives the game a player's input only:
-- every key and mouse button goes through the platform's input hook, as a
-- line appended to the script the hook follows (scripts/tour names it in
-- MUD_INPUT_SCRIPT with MUD_INPUT_SCRIPT_FOLLOW=1; "after 0" plays in the
-- next frame), so that the input task's key states and bindings, the
-- screens' routing and focus take it as they take a player's. It presses the
-- keys bound to the actions as Actions.cfg has them now, the menus' buttons
-- by the arrow keys and Return or by a click at the button, aims the guns at
-- the enemy it stands before, and steers nothing else: the demo's own
-- scripts play the races. On the way it fires every weapon of the shop,
-- drops mines, spends a super-weapon charge and a nitro run, drives through
-- the road's pick-ups and contacts, lets its car be destroyed once and goes
-- back to the menu, looks at the best results, rebinds the accelerator and
-- drives the next race with the new key, pauses, saves and loads, and quits
-- from the menu. A press the game does not answer (a screen that does not
-- open, a key that does not drive) is printed as "tour: the game ignored:
-- ...", which fails the tour. The game counts what happens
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

-- Frames, which go on while the pause holds the game's time still
-- (scripts/tour's frame clock: 0.05 s a frame).
local tourFrame = 0
local kFrameSeconds = 0.05
local function WaitFrames(count)
  local until_ = tourFrame + count
  while tourFrame < until_ do
    coroutine.yield()
  end
end

-- Waits for what a press must bring about, at most `limit` seconds of
-- frames; without it the tour fails.
local function Expect(what, test, limit)
  local until_ = tourFrame + (limit or 3) / kFrameSeconds
  while not test() do
    if tourFrame >= until_ then
      Say("the game ignored: " .. what)
      print("tour: the game ignored: " .. what)
      return false
    end
    coroutine.yield()
  end
  return true
end

-- The input hook's script, which the tour appends to.
local kInputFile = "ScriptData/tour_input.txt"
local tourInput = assert(io.open(kInputFile, "a"))
local function Input(action)
  tourInput:write("after 0 " .. action .. "\n")
  tourInput:flush()
end

-- Keys by name, as the keyboard has them; only changes are sent.
local keysDown = {}
local function KeyDown(name, down)
  if (keysDown[name] or false) ~= down then
    keysDown[name] = down
    Input((down and "down " or "up ") .. name)
  end
end

local function TapKey(name)
  KeyDown(name, true)
  coroutine.yield()
  KeyDown(name, false)
  coroutine.yield()
end

-- Keys that drive in place of the bound ones: a rebinding that did not
-- reach the keys in play leaves the old key driving.
local keyInPlay = {}

-- The actions' labels on the key page (Actions.cfg), by the action names
-- the input task sends.
local kLabels = {
  accelerate = "Accelerate", brake = "Brake and reverse", handbrake = "Handbrake", fire = "Fire",
  mine = "Drop a mine", nitro = "Nitro", prev_weapon = "Previous weapon",
  next_weapon = "Next weapon", super_weapon = "Super weapon",
}

-- The key bound to the action now.
local function BoundKey(action)
  if keyInPlay[action] then
    return keyInPlay[action]
  end
  local count, keys, labels = GetActionNames()
  for i = 1, count do
    if labels[i] == kLabels[action] then
      return keys[i]
    end
  end
  error("no key is bound to " .. action)
end

-- The actions held, each with the key that holds it.
local actionKeys = {}
local function Key(action, down)
  if down and not actionKeys[action] then
    actionKeys[action] = BoundKey(action)
    KeyDown(actionKeys[action], true)
  elseif not down and actionKeys[action] then
    KeyDown(actionKeys[action], false)
    actionKeys[action] = nil
  end
end

local function Tap(action)
  Key(action, true)
  coroutine.yield()
  Key(action, false)
end

-- The screens' buttons the tour presses, in the order the arrow keys move
-- the focus through them (the first has it when the screen opens), each at
-- its place in the screens' frame of 640 x 480, centred on the window
-- (tools/layoutgen/DemoScreens.txt).
local kButtonWidth, kButtonHeight = 192, 40
local kScreens = {
  mainmenu = { { "start", 224, 110 }, { "profile", 224, 154 }, { "saves", 224, 198 },
    { "shop", 224, 242 }, { "records", 224, 286 }, { "options", 224, 330 },
    { "quit", 224, 374 } },
  results = { { "next", 224, 350 }, { "menu", 224, 404 } },
  records = { { "prev", 24, 418 }, { "back", 224, 418 }, { "next", 424, 418 } },
  options = { { "key1", 400, 78 }, { "key2", 400, 120 }, { "key3", 400, 162 },
    { "key4", 400, 204 }, { "key5", 400, 246 }, { "key6", 400, 288 }, { "key7", 400, 330 },
    { "key8", 400, 372 }, { "prev", 24, 418 }, { "back", 224, 418 }, { "next", 424, 418 } },
  saves = { { "slot1", 224, 92 }, { "slot2", 224, 140 }, { "slot3", 224, 188 },
    { "slot4", 224, 236 }, { "slot5", 224, 284 }, { "slot6", 224, 332 }, { "save", 126, 398 },
    { "back", 322, 398 } },
  pause = { { "continue", 224, 175 }, { "restart", 224, 235 }, { "quit", 224, 295 } },
}

local function FindButton(screen, button)
  for i, entry in ipairs(kScreens[screen]) do
    if entry[1] == button then
      return i, entry
    end
  end
  error("no button " .. screen .. " " .. button)
end

-- A button pressed as a player presses it from the keyboard: Down to it
-- from the first, then Return.
local function PressByKeys(screen, button)
  Say("presses " .. screen .. " " .. button .. " by the keys")
  local index = FindButton(screen, button)
  for _ = 2, index do
    TapKey("Down")
  end
  TapKey("Enter")
end

-- A button clicked: the pointer to its middle, a moment, the left button.
local function PressByMouse(screen, button)
  Say("clicks " .. screen .. " " .. button)
  local _, entry = FindButton(screen, button)
  local width = GetCurrentResolution()
  local left, top = (width - 640) / 2, (width * 3 / 4 - 480) / 2
  Input(string.format("move %d %d", left + entry[2] + kButtonWidth / 2,
                      top + entry[3] + kButtonHeight / 2))
  WaitFrames(4)
  Input("click left")
  coroutine.yield()
end

-- "main" hears a screen open (a button that opens one was pressed).
local function Opened(what, before)
  Expect(what, function() return (tourSaw.open or 0) > before end)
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

-- Lets go of every action's key: the menus come.
local function ReleaseKeys()
  for action in pairs(actionKeys) do
    KeyDown(actionKeys[action], false)
  end
  actionKeys = {}
end

-- The window resized as a player resizes it, to the size given or back to
-- the run's own (TourWindow, which scripts/tour sets unless told to leave
-- the window alone).
local function Resize(width, height)
  return function()
    if TourWindow then
      Input(string.format("resize %d %d", width or TourWindow[1], height or TourWindow[2]))
    end
  end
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
  ReleaseKeys()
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

-- Escape pauses the race, with the keys let go (the pause lets go of
-- them in the game too); a click on "Continue" goes on, with the keys held
-- again.
local function Pause()
  local held = {}
  for action in pairs(actionKeys) do
    held[#held + 1] = action
  end
  table.sort(held)
  ReleaseKeys()
  coroutine.yield()
  TapKey("Esc")
  Expect("Escape pausing the race", function() return GetTemp() == 0 end)
  WaitFrames(20)
  PressByMouse("pause", "continue")
  Expect("the pause's Continue", function() return GetTemp() > 0 end)
  for _, action in ipairs(held) do
    Key(action, true)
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
  -- slot) down the road; the flame thrower (the first) to the finish, and a
  -- nitro run at the last. The window is resized and back on the way.
  { x = -580, action = StandBefore(-500, 5) },
  { x = -335, action = StandBefore(-255, 6, nil, 8) },
  { x = -240, action = function() Tap("super_weapon") end },
  { x = -220, action = Fire(true) },
  { x = -140, action = StandBefore(-60, 5, 50, 26) },
  { x = 140, action = Select("next_weapon") },
  { x = 150, action = Fire(true) },
  { x = 180, action = Resize(720, 540) },
  { x = 210, action = Resize() },
  { x = 250, action = Select("next_weapon") },
  { x = 555, action = Fire(false) },
  { x = 530, action = Mine() },
  { x = 545, action = function() Tap("nitro") end },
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
  { x = -375, action = StandBefore(-290, 3, 44) },
  { x = -270, action = Select("next_weapon") },
  { x = -265, action = Fire(true) },
  { x = -200, action = function() Pause() end },
}

-- The car stops by the second level's aliens, no gun of its own firing,
-- until they have shot it to pieces.
local kStand = {
  { x = -60, action = Halt },
}

-- The key page: the accelerator's button, by a click, waits for a key; W
-- takes the action (the game shows it at once); Escape goes back to the
-- menu.
local function Rebind()
  local before = tourSaw.open or 0
  PressByKeys("mainmenu", "options")
  Opened("the main menu's Options", before)
  Wait(0.5)
  PressByMouse("options", "key1")
  Wait(0.5)
  TapKey("W")
  Expect("W for the accelerator on the key page", function()
    return BoundKey("accelerate") == "W"
  end)
  Wait(0.5)
  before = tourSaw.open or 0
  TapKey("Esc")
  Opened("Escape on the key page", before)
end

-- The best results: opened by a click, turned by Right and by a click on
-- ">", left by Escape.
local function Records()
  local before = tourSaw.open or 0
  PressByMouse("mainmenu", "records")
  Opened("the main menu's Records", before)
  Wait(0.5)
  TapKey("Right")
  Wait(0.5)
  PressByMouse("records", "next")
  Wait(0.5)
  before = tourSaw.open or 0
  TapKey("Esc")
  Opened("Escape on the records", before)
end

-- The race starts with the accelerator's new key held: the car moves.
local function DrivesWithTheNewKey()
  WaitUntil(function() return IsRaceStarted() end, 10)
  Key("accelerate", true)
  if not Expect("the accelerator's new key in the race", function()
    return GetPlayerSpeed() > 2
  end, 6) then
    Key("accelerate", false)
    keyInPlay.accelerate = "Up"
  end
end

-- The saves: the profile saved into its slot (the keys), then loaded from
-- the first slot (a click), which goes back to the menu.
local function SaveAndLoad()
  local before = tourSaw.open or 0
  PressByKeys("mainmenu", "saves")
  Opened("the main menu's Saves", before)
  Wait(0.5)
  PressByKeys("saves", "save")
  Wait(1)
  local _, _, states = GetSaves()
  before = tourSaw.open or 0
  if states[1] == "saved" then
    PressByMouse("saves", "slot1")
    Opened("loading the first slot", before)
    return
  end
  -- No save could be written: Escape lets go of the choice of a slot to
  -- give up, and then of the page.
  Say("the first slot holds no save")
  TapKey("Esc")
  Wait(0.5)
  if (tourSaw.open or 0) == before then
    TapKey("Esc")
  end
  Opened("Escape on the saves", before)
end

local function Tour()
  Say("starts")
  Wait(1)
  local before = tourSaw.race or 0
  PressByKeys("mainmenu", "start")
  Expect("the main menu's Start", function() return (tourSaw.race or 0) > before end)
  Race(kLevel1, 120)
  -- The finish saved the profile; on to the second level with new weapons
  -- and no armour.
  SetMoney(20000)
  Fit({ "hmgun", "shotgun", "ssrlauncher" }, "", "emcontact")
  before = tourSaw.next or 0
  PressByMouse("results", "next")
  Expect("the results' Next", function() return (tourSaw.next or 0) > before end)
  if TourShort then
    Wait(2)
    Say("ends (short)")
    KillAllTasks()
    return
  end
  Race(kStand, 90)
  -- Destroyed: back to the menu, the best results, the key page, the
  -- armour, and the race again with the new key.
  before = tourSaw.menu or 0
  PressByKeys("results", "menu")
  Expect("the results' Menu", function() return (tourSaw.menu or 0) > before end)
  Wait(1)
  Records()
  Wait(1)
  Rebind()
  Wait(1)
  Fit({ "hmgun", "shotgun", "ssrlauncher" }, "titan", "emcontact")
  PressByMouse("mainmenu", "start")
  DrivesWithTheNewKey()
  Race(kLevel2, 120)
  Fit({ "plasma", "gauss", "mgun" }, "titan", "contact")
  PressByKeys("results", "next")
  Race(kLevel3, 150)
  before = tourSaw.menu or 0
  PressByMouse("results", "menu")
  Expect("the results' Menu", function() return (tourSaw.menu or 0) > before end)
  Wait(2)
  SaveAndLoad()
  Wait(1)
  Say("ends")
  PressByMouse("mainmenu", "quit")
end

local tour = coroutine.create(Tour)

function Update()
  tourTime = tourTime + GetDeltaTime()
  tourFrame = tourFrame + 1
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
