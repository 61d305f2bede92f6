-- What the race lays on the road besides its enemies (loaded by "jeep" with
-- dofile): the contact pick-ups and obstacles of each mission, which the car
-- meets by driving through them (the game data's bonus list: a repair, a
-- speed-up, a slow-down, an ability lost or gained, the gloom; the spinner and
-- the halo that throw light-side cars, the sphere and the light barrier that
-- push and stop dark-side cars), and the lightning cracks that run along the
-- road towards the car where the second mission's storm breaks (a fast car
-- may outrun a crack; one that stands is struck). Each contact
-- is laid on the car's track (the line it keeps along the road, which blasts
-- and blows shift) as the car comes near its place, on a flat stretch of the
-- road. A pick-up taken leaves the list and is no longer
-- drawn; obstacles stay. The models are loaded once and laid again for every
-- race.

local kContacts = {
  [1] = {
    { model = "bonus_remont", x = -365 },
    { model = "drag", x = -100 },
    { model = "spinner", x = 480 },
    { model = "halo", x = 525 },
  },
  [2] = {
    { model = "curse", x = -300 },
    { model = "blessing", x = -125 },
    { model = "gloom", x = -10 },
    { model = "bonus_remont", x = 330 },
    { model = "boost", x = 400 },
  },
  [3] = {
    { model = "sphere", x = -340 },
    { model = "light", x = 30 },
    { model = "bonus_remont", x = 190 },
    { model = "boost", x = 215 },
  },
}
-- Where the car sets a crack off; the crack starts this far ahead of the
-- car, on its track, and runs towards it.
local kCracks = { [2] = { -100, 215 } }
local kCrackAhead = 12
local kCrackDamage = 25

-- How far ahead of the car a contact is laid.
local kLayAhead = 25

-- The objects of each mission's contacts, by mission and place.
local placed = {}
-- This race's contacts: their places, objects and whether they are laid.
local contacts = {}
local laid = {}
local cracks = {}
local crackStarted = {}

-- The mission's contacts, waiting to be laid.
function RoadsideStart(mission)
  ClearBonuses()
  contacts = {}
  laid = {}
  cracks = {}
  crackStarted = {}
  placed[mission] = placed[mission] or {}
  for i, contact in ipairs(kContacts[mission] or {}) do
    local object = placed[mission][i]
    if not object then
      object = LoadRenderObject(contact.model .. ".rdf", 20)
      placed[mission][i] = object
    end
    if object then
      contacts[#contacts + 1] = { x = contact.x, object = object }
    end
  end
end

-- The race ended: nothing is met any more.
function RoadsideStop()
  ClearBonuses()
  contacts = {}
  laid = {}
  cracks = {}
end

-- Each frame of the race: contacts come near are laid on the car's track,
-- those still in the list are drawn; a crack
-- starts as the car comes near its place and runs until it meets a car or
-- has run its length; a car it meets takes its damage.
function RoadsideUpdate(mission, car, carX, carY)
  for _, contact in ipairs(contacts) do
    if not contact.laid and carX and carX >= contact.x - kLayAhead then
      contact.laid = true
      SetPosition(contact.object, contact.x, carY or 0, 0)
      AddBonus(contact.object, #laid + 1)
      laid[#laid + 1] = contact.object
    end
  end
  local listed = {}
  for _, entry in ipairs(GetBonusList()) do
    listed[entry[1]] = true
  end
  for _, object in ipairs(laid) do
    if listed[object] then
      DrawDynamicObject(object)
    end
  end
  for i, x in ipairs(kCracks[mission] or {}) do
    if not crackStarted[i] and carX and carX >= x then
      crackStarted[i] = true
      cracks[#cracks + 1] =
          { handle = StartLighting("crack", carX + kCrackAhead, carY or 0, 0.8, -1, 0, 0) }
      print(string.format("Race: lightning strikes the road at %.0f", carX + kCrackAhead))
    end
  end
  local running = {}
  for _, crack in ipairs(cracks) do
    local state, hit = UpdateTrasser(crack.handle)
    if state == 1 then
      running[#running + 1] = crack
    elseif state == 0 and hit then
      SendCommandByName("game_interface", "show_message", "lightning!")
      if hit == car then
        DamagePlayer(car, kCrackDamage)
      end
    end
  end
  cracks = running
end
