-- The shop: up to six items on offer at the current mission (weapons,
-- equipment, armor, engines, bumpers, mines, in that order), each with its
-- price. "buyN" buys item N when the money pays for it: it goes into a free
-- slot of its kind, or takes the place of the item there, which is sold
-- back for half its price. The game tells this script the money
-- ("set_money", "change_money").
dofile("Data\\Scripts\\menuscreen.lua")

local kRows = 6
local screen = nil
local offer = {}

local kKinds = {
  { kind = "weapon", names = GetWeaponNames, info = GetWeaponInfo },
  { kind = "equipment", names = GetEquipmentNames, info = GetEquipmentInfo },
  { kind = "armor", names = GetArmorNames, info = GetArmorInfo },
  { kind = "engine", names = GetEngineNames, info = GetEngineInfo },
  { kind = "bumper", names = GetBumperNames, info = GetBumperInfo },
  { kind = "mine", names = GetMineNames, info = GetMineInfo },
}
local kInfo = {}
for _, k in ipairs(kKinds) do
  kInfo[k.kind] = k.info
end

local function Price(kind, name)
  if name == "" then
    return 0
  end
  local _, price = kInfo[kind](name)
  return price or 0
end

local function ShowMoney(money)
  if screen then
    SetText(screen, "money", string.format("Money: %.0f", tonumber(money) or GetMoney()))
  end
end

local function ShowOffer()
  offer = {}
  for _, k in ipairs(kKinds) do
    local count, names = k.names()
    for i = 1, count do
      if #offer < kRows then
        local text, price = k.info(names[i])
        offer[#offer + 1] = { kind = k.kind, name = names[i], text = text, price = price }
      end
    end
  end
  for row = 1, kRows do
    local item = offer[row]
    if item then
      SetText(screen, "item" .. row, string.format("%s  %d", item.text, item.price))
    elseif row == 1 then
      SetTextString(screen, "item1", "shop_nothing")
    else
      SetText(screen, "item" .. row, "")
    end
    SetWindowVisible(screen, "buy" .. row, item ~= nil)
    if item then
      SetTextString(screen, "buy" .. row .. "_label", "shop_buy")
    else
      SetText(screen, "buy" .. row .. "_label", "")
    end
  end
  -- The buttons' look changes with the next rebuild; rows without an item
  -- show no button from the first frame on.
  UpdateInterfaceBuffers(screen)
  ShowMoney()
end

-- The item goes into the setup; the price of what it replaces comes back.
local function Fit(item, setup)
  local slots = {
    weapon = { 1, 2, 3 }, equipment = { 4, 5 }, bumper = { 6 }, engine = { 7 }, armor = { 8 },
    mine = { 11 },
  }
  local places = slots[item.kind]
  for _, place in ipairs(places) do
    if setup[place] == "" then
      setup[place] = item.name
      return 0
    end
  end
  local old = setup[places[1]]
  setup[places[1]] = item.name
  return math.floor(Price(item.kind, old) / 2)
end

local function Buy(row)
  local item = offer[row]
  if not item then
    return
  end
  local money = GetMoney()
  if item.price > money then
    SetTextString(screen, "money", "shop_too_dear")
    return
  end
  local setup = { GetCarInfo() }
  local refund = Fit(item, setup)
  SetMoney(money - item.price + refund)
  SetCarInfo(unpack(setup))
  CommitCarSettings()
  ShowOffer()
end

local function Leave()
  DeactivateInterface(screen)
  SendCommandByName("main", "open", "mainmenu")
end

RunMenuScreen({
  open = function(handle)
    screen = handle
    ShowOffer()
  end,
  set_money = ShowMoney,
  change_money = ShowMoney,
  escape = Leave,
  button = function(name)
    local row = tonumber(string.match(name, "^buy(%d)$"))
    if row then
      Buy(row)
    elseif name == "back" then
      Leave()
    end
  end,
})
