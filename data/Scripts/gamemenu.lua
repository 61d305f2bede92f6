-- The shop: everything on offer at the current mission (weapons, equipment,
-- armor, engines, bumpers, mines, super-weapon charges, in that order), six
-- items a page with their prices; "<" and ">" (or Left and Right) turn the
-- page when there is more than one. "buyN" buys the item of row N when the
-- money pays for it: it goes into a free slot of its kind, or takes the
-- place of the item there, which is sold back for half its price; a charge
-- adds to the car's charges. With every weapon (or equipment) slot taken
-- the rows show what the car carries and the buyer chooses the one the new
-- item replaces; "back" or Escape keep them all. The shop starts from what
-- the car has now (the charges it spent among it). The game tells this
-- script the money ("set_money", "change_money"), and that the race's
-- panel is to be set up ("init_game_interface", when a level starts) or
-- brought up to date ("update_game_interface"): the panel's script "hud"
-- does that.
dofile("Data\\Scripts\\menuscreen.lua")

local kRows = 6
local screen = nil
local offer = {}
local page = 1
-- While the buyer chooses what an item replaces: the item and the slots.
local choice = nil

local kKinds = {
  { kind = "weapon", names = GetWeaponNames, info = GetWeaponInfo, slots = { 1, 2, 3 } },
  { kind = "equipment", names = GetEquipmentNames, info = GetEquipmentInfo, slots = { 4, 5 } },
  { kind = "armor", names = GetArmorNames, info = GetArmorInfo, slots = { 8 } },
  { kind = "engine", names = GetEngineNames, info = GetEngineInfo, slots = { 7 } },
  { kind = "bumper", names = GetBumperNames, info = GetBumperInfo, slots = { 6 } },
  { kind = "mine", names = GetMineNames, info = GetMineInfo, slots = { 11 } },
  { kind = "super", names = GetSuperWeaponNames, info = GetSuperWeaponInfo, slots = { 9 } },
}
-- The car setup's place of the count of super-weapon charges.
local kChargesPlace = 10
local kKind = {}
for _, k in ipairs(kKinds) do
  kKind[k.kind] = k
end

-- An item's text and price; nothing for an empty slot.
local function Info(kind, name)
  if name == "" then
    return "", 0
  end
  return kKind[kind].info(name)
end

local function Pages()
  return math.max(1, math.ceil(#offer / kRows))
end

local function ShowMoney(money)
  if screen then
    SetText(screen, "money", string.format("Money: %.0f", tonumber(money) or GetMoney()))
  end
end

-- Row N's text, and its button's label key (no button without one).
local function ShowRow(row, text, label)
  SetText(screen, "item" .. row, text)
  SetWindowVisible(screen, "buy" .. row, label ~= nil)
  if label then
    SetTextString(screen, "buy" .. row .. "_label", label)
  else
    SetText(screen, "buy" .. row .. "_label", "")
  end
end

-- The page buttons and the line under the rows, the money, and the focus
-- on the first row's button.
local function Finish(paged, prompt)
  for _, name in ipairs({ "prev", "next" }) do
    SetWindowVisible(screen, name, paged)
    SetTextString(screen, name .. "_label", paged and "records_" .. name or "blank")
  end
  SetText(screen, "page", paged and string.format("Page %d of %d", page, Pages()) or "")
  SetTextString(screen, "prompt", prompt)
  -- The buttons' look changes with the next rebuild; rows without an item
  -- show no button from the first frame on.
  UpdateInterfaceBuffers(screen)
  FocusFirstButton(screen)
  ShowMoney()
end

-- What the shop has for the car as it is now.
local function ListOffer()
  offer = {}
  for _, k in ipairs(kKinds) do
    local count, names = k.names()
    for i = 1, count do
      local text, price = k.info(names[i])
      offer[#offer + 1] = { kind = k.kind, name = names[i], text = text, price = price }
    end
  end
  page = math.min(page, Pages())
end

local function ShowOffer()
  choice = nil
  ListOffer()
  for row = 1, kRows do
    local item = offer[(page - 1) * kRows + row]
    ShowRow(row, item and string.format("%s  %d", item.text, item.price) or "",
            item and "shop_buy")
  end
  if #offer == 0 then
    SetTextString(screen, "item1", "shop_nothing")
  end
  Finish(Pages() > 1, "blank")
end

-- The rows show the slots the item may replace, each with what it sells for.
local function ShowChoice(item, setup)
  choice = { item = item, slots = kKind[item.kind].slots }
  for row = 1, kRows do
    local place = choice.slots[row]
    if place then
      local text, price = Info(item.kind, setup[place])
      ShowRow(row, string.format("%s  (sold for %d)", text, math.floor(price / 2)),
              "shop_replace")
    else
      ShowRow(row, "")
    end
  end
  Finish(false, "shop_choose")
end

-- The item in the place; the money of what it replaces comes back.
local function Fit(item, setup, place)
  local _, old = Info(item.kind, setup[place])
  local refund = math.floor(old / 2)
  if item.kind == "super" then
    -- A charge of the kind the car has adds one; another kind's charges are
    -- sold back, each for half its price.
    local same = setup[place] == item.name
    refund = same and 0 or refund * setup[kChargesPlace]
    setup[kChargesPlace] = (same and setup[kChargesPlace] or 0) + 1
  end
  setup[place] = item.name
  SetMoney(GetMoney() - item.price + refund)
  SetCarInfo(unpack(setup))
  CommitCarSettings()
  ShowOffer()
end

-- The free slot of the item's kind, or its only one; nil when the buyer is
-- to choose among several taken ones.
local function Place(item, setup)
  local slots = kKind[item.kind].slots
  for _, place in ipairs(slots) do
    if setup[place] == "" then
      return place
    end
  end
  if #slots == 1 then
    return slots[1]
  end
  return nil
end

local function Buy(row)
  local item = offer[(page - 1) * kRows + row]
  if not item then
    return
  end
  if item.price > GetMoney() then
    SetTextString(screen, "prompt", "shop_too_dear")
    return
  end
  local setup = { GetCarInfo() }
  local place = Place(item, setup)
  if place then
    Fit(item, setup, place)
  else
    ShowChoice(item, setup)
  end
end

local function Replace(row)
  local place = choice.slots[row]
  if place then
    Fit(choice.item, { GetCarInfo() }, place)
  end
end

local function Turn(step)
  if not choice then
    page = (page - 1 + step) % Pages() + 1
    ShowOffer()
  end
end

local function Back()
  if choice then
    ShowOffer()
  else
    BackToMainMenu()
  end
end

RunMenuScreen({
  open = function(handle)
    screen = handle
    page = 1
    -- The car as it is: spent charges no longer count.
    SetCarInfo(GetRealCarInfo())
    ShowOffer()
  end,
  set_money = ShowMoney,
  change_money = ShowMoney,
  always = {
    init_game_interface = function() SendCommandByName("hud", "init_game_interface", "") end,
    update_game_interface = function() SendCommandByName("hud", "update_game_interface", "") end,
  },
  menu_left = function() Turn(-1) end,
  menu_right = function() Turn(1) end,
  escape = Back,
  button = function(name)
    local row = tonumber(string.match(name, "^buy(%d)$"))
    if row and choice then
      Replace(row)
    elseif row then
      Buy(row)
    else
      PageButton(name, Turn, Back)
    end
  end,
})
