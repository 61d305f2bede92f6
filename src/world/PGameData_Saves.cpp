// The six save slots: writing, choosing, reading and emptying slot files.
#include "engine/Helpers.h"
#include "engine/PFileReader.h"
#include "engine/PFileWriter.h"
#include "engine/PLog.h"
#include "platform/PathResolver.h"
#include "world/PGameData.h"
#include "world/PSaveFile.h"

namespace {

enum class SlotState { kFree, kBroken, kSaved };

// A slot file read whole: free when missing or empty (or no regular file); a
// slot that a link leads out of the game folder is refused by the reader.
SlotState ReadSlot(int slot, CPSaveRecord& record, std::string& problem) {
  const ConfinedPath confined = ConfineGamePath(savefile::PathOfSlot(slot), PathUse::kRead);
  if (confined.verdict == PathVerdict::kInside && !confined.found) {
    return SlotState::kFree;
  }
  CPFileReader file(savefile::PathOfSlot(slot), false);
  if (Failed(file.Load())) {
    problem = "it cannot be read";
    return SlotState::kBroken;
  }
  if (file.GetSize() == 0) {
    return SlotState::kFree;
  }
  return savefile::Decode(file.GetData(), file.GetSize(), record, problem) ? SlotState::kSaved
                                                                           : SlotState::kBroken;
}

bool WriteSlotBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  // A fresh game folder may lack the folder of the saves.
  if (!MakeDirectory(savefile::kFolder)) {
    CPLog::Instance().Write(0, "Cannot write %s: the folder %s cannot be made\n", fileName.c_str(),
                            savefile::kFolder);
    return false;
  }
  CPFileWriter file(std::string(savefile::kFolder) + "\\" + fileName, false);
  file.Write(bytes.data(), int32_t(bytes.size()));
  return !Failed(file.Save());
}

// Slot file names come from scripts: only the six slot files are reachable.
int SlotOrLog(const char* what, const std::string& fileName) {
  const int slot = savefile::SlotOfFileName(fileName);
  if (slot < 0) {
    CPLog::Instance().Write(0, "%s: \"%s\" is no save slot (save0.sav to save5.sav)\n", what,
                            MakeLogSafe(fileName).c_str());
  }
  return slot;
}

// The slot-choice test against the oldest so far: every field from the year to
// the minute no later, and the second earlier.
bool PassesOlderTest(const LocalTimeFields& t, const LocalTimeFields& oldest) {
  return t.year <= oldest.year && t.month <= oldest.month && t.day <= oldest.day &&
         t.hour <= oldest.hour && t.minute <= oldest.minute && t.second < oldest.second;
}

}  // namespace

bool CPGameData::WriteSave(const std::string& fileName, const LocalTimeFields& savedAt) {
  const int slot = SlotOrLog("WriteSave", fileName);
  if (slot < 0) {
    return false;
  }
  CPSaveRecord record;
  record.profileName = profileName;
  record.playerCarName = playerCarName;
  record.savedAt = savedAt;
  record.racesPassed = racesPassed;
  record.medals = medals;
  return WriteSlotBytes(savefile::FileNameOfSlot(slot), savefile::Encode(record));
}

bool CPGameData::SaveGame(const LocalTimeFields& savedAt) {
  if (saveSlot >= 0 && saveSlot < savefile::kSlotCount) {
    return WriteSave(savefile::FileNameOfSlot(saveSlot), savedAt);
  }
  CPSaveRecord record;
  std::string problem;
  LocalTimeFields oldest;
  if (ReadSlot(0, record, problem) == SlotState::kSaved) {
    oldest = record.savedAt;
  }
  int best = 0;
  for (int slot = 0; slot < savefile::kSlotCount; ++slot) {
    // A slot whose file no longer loads shows as empty in the list of saves,
    // so it is free here too.
    if (ReadSlot(slot, record, problem) != SlotState::kSaved) {
      saveSlot = slot;
      return WriteSave(savefile::FileNameOfSlot(slot), savedAt);
    }
    if (PassesOlderTest(record.savedAt, oldest)) {
      oldest = record.savedAt;
      best = slot;
    }
  }
  saveSlot = best;
  return WriteSave(savefile::FileNameOfSlot(best), savedAt);
}

bool CPGameData::SaveNewProfile(const LocalTimeFields& savedAt) {
  if (saveSlot >= 0 && saveSlot < savefile::kSlotCount) {
    return WriteSave(savefile::FileNameOfSlot(saveSlot), savedAt);
  }
  CPSaveRecord record;
  std::string problem;
  for (int slot = 0; slot < savefile::kSlotCount; ++slot) {
    if (ReadSlot(slot, record, problem) != SlotState::kSaved) {
      saveSlot = slot;
      return WriteSave(savefile::FileNameOfSlot(slot), savedAt);
    }
  }
  CPLog::Instance().Write(0,
                          "Profile \"%s\" not saved yet: all six save slots hold other profiles\n",
                          MakeLogSafe(profileName).c_str());
  return false;
}

bool CPGameData::LoadGame(const std::string& fileName) {
  const int slot = SlotOrLog("LoadGame", fileName);
  if (slot < 0) {
    return false;
  }
  CPSaveRecord record;
  std::string problem;
  switch (ReadSlot(slot, record, problem)) {
    case SlotState::kFree:
      return false;
    case SlotState::kBroken:
      CPLog::Instance().Write(0, "Save %s not loaded: %s\n", savefile::PathOfSlot(slot).c_str(),
                              problem.c_str());
      return false;
    case SlotState::kSaved:
      break;
  }
  if (record.profileName != profileName) {
    currentMission = 1;
  }
  profileName = record.profileName;
  saveSlot = slot;
  playerCarName = record.playerCarName;
  racesPassed = record.racesPassed;
  medals = record.medals;
  return true;
}

std::string CPGameData::GetSaveProfileName(int slot) const {
  CPSaveRecord record;
  std::string problem;
  if (slot < 0 || slot >= savefile::kSlotCount ||
      ReadSlot(slot, record, problem) != SlotState::kSaved) {
    return std::string();
  }
  return record.profileName;
}

bool CPGameData::DeleteSave(const std::string& fileName) {
  const int slot = SlotOrLog("DeleteSave", fileName);
  if (slot < 0) {
    return false;
  }
  return WriteSlotBytes(savefile::FileNameOfSlot(slot), {});
}
