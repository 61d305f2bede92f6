// The six save slots: writing, choosing, reading and emptying slot files.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/files/PFileReader.h"
#include "engine/files/PFileWriter.h"
#include "platform/PathResolver.h"
#include "profile/PProfile.h"
#include "profile/PSaveFile.h"
#include "world/PGameData.h"

namespace {

using SlotState = CPProfile::SlotState;

// Names a damaged slot file may be kept under: "save2.sav.bad", then
// "save2.sav.bad2" up to this number.
constexpr int kMaxKeptAside = 100;

// The disk path of a slot file, whether it exists or not, or of a folder in
// its place; none while the folder of the saves is missing.
std::optional<std::string> DiskPathOfSlot(int slot) {
  const std::string path = savefile::PathOfSlot(slot);
  if (std::optional<std::string> file = ResolvePathForWriting(path)) {
    return file;
  }
  return ResolveDirectory(path);
}

// What reading a slot file found: the three states of a slot, or a file
// that could not be read now (the system's error, not the file's), which is
// neither loaded nor written over nor kept aside.
enum class SlotRead { kFree, kSaved, kDamaged, kUnreadable };

// Whether a failed stat says what the slot file is (a link to nothing, or
// round in a loop) rather than that it could not be looked at now.
bool IsFaultOfTheFile(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// A slot file read whole: free when missing or empty. Its size is looked at
// before a byte is read, so that a huge file costs nothing.
SlotRead ReadSlot(int slot, CPSaveRecord& record, std::string& problem) {
  // A slot that a link leads out of the game folder is never read.
  if (const char* refusal =
          DescribeRefusal(ConfineGamePath(savefile::PathOfSlot(slot), PathUse::kRead).verdict)) {
    problem = refusal;
    return SlotRead::kDamaged;
  }
  const std::optional<std::string> path = DiskPathOfSlot(slot);
  struct stat info;
  if (!path) {
    return SlotRead::kFree;
  }
  if (lstat(path->c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return SlotRead::kFree;
    }
    problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
    return SlotRead::kUnreadable;
  }
  if (stat(path->c_str(), &info) != 0) {
    const int error = errno;
    problem = std::string("it cannot be read (") + std::strerror(error) + ")";
    return IsFaultOfTheFile(error) ? SlotRead::kDamaged : SlotRead::kUnreadable;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = "it is no regular file";
    return SlotRead::kDamaged;
  }
  if (info.st_size == 0) {
    return SlotRead::kFree;
  }
  if (uint64_t(info.st_size) > savefile::kMaxFileBytes) {
    problem = "it is " + std::to_string(info.st_size) + " bytes, more than the largest save (" +
              std::to_string(savefile::kMaxFileBytes) + " bytes)";
    return SlotRead::kDamaged;
  }
  CPFileReader file(savefile::PathOfSlot(slot), false);
  if (Failed(file.Load())) {
    // A file seen a moment ago that the reader does not find is no free slot
    // either: the search for it failed, or it went while it was read.
    problem = "it cannot be read (" +
              (file.IsMissing() ? std::string("it is not found") : file.GetProblem()) + ")";
    return SlotRead::kUnreadable;
  }
  if (file.GetSize() == 0) {
    return SlotRead::kFree;
  }
  return savefile::Decode(file.GetData(), file.GetSize(), record, problem) ? SlotRead::kSaved
                                                                           : SlotRead::kDamaged;
}

// Renames a slot file that is no save of ours to the first unused name of
// "saveN.sav.bad", "saveN.sav.bad2", ..., so that no write replaces it.
bool KeepAside(int slot, const std::string& problem) {
  const std::string slotPath = savefile::PathOfSlot(slot);
  const std::optional<std::string> from = DiskPathOfSlot(slot);
  for (int copy = 1; from && copy <= kMaxKeptAside; ++copy) {
    const std::string name =
        savefile::FileNameOfSlot(slot) + ".bad" + (copy > 1 ? std::to_string(copy) : "");
    const std::optional<std::string> to =
        ResolvePathForWriting(std::string(savefile::kFolder) + "\\" + name);
    struct stat info;
    if (!to || lstat(to->c_str(), &info) == 0) {
      continue;
    }
    if (std::rename(from->c_str(), to->c_str()) != 0) {
      CPLog::Instance().Write(
          0, "Save %s is no save of this game (%s) and cannot be kept as %s: %s\n",
          slotPath.c_str(), problem.c_str(), name.c_str(), std::strerror(errno));
      return false;
    }
    CPLog::Instance().Write(0, "Save %s is no save of this game (%s): kept as %s\n",
                            slotPath.c_str(), problem.c_str(), name.c_str());
    return true;
  }
  CPLog::Instance().Write(0,
                          "Save %s is no save of this game (%s) and cannot be kept aside: "
                          "%s.bad to .bad%d are all taken\n",
                          slotPath.c_str(), problem.c_str(), savefile::FileNameOfSlot(slot).c_str(),
                          kMaxKeptAside);
  return false;
}

// Replaces a slot file whole; a file there that is no save of ours is kept
// aside first, and one that cannot be read now stays and is not replaced.
bool WriteSlotBytes(int slot, const std::vector<uint8_t>& bytes) {
  const std::string path = savefile::PathOfSlot(slot);
  // A fresh game folder may lack the folder of the saves.
  if (!MakeDirectory(savefile::kFolder)) {
    CPLog::Instance().Write(0, "Cannot write %s: the folder %s cannot be made\n", path.c_str(),
                            savefile::kFolder);
    return false;
  }
  CPSaveRecord record;
  std::string problem;
  switch (ReadSlot(slot, record, problem)) {
    case SlotRead::kUnreadable:
      CPLog::Instance().Write(0, "Cannot write %s: %s; the file stays as it is\n", path.c_str(),
                              problem.c_str());
      return false;
    case SlotRead::kDamaged:
      if (!KeepAside(slot, problem)) {
        return false;
      }
      break;
    case SlotRead::kFree:
    case SlotRead::kSaved:
      break;
  }
  CPFileWriter file(path, false);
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

}  // namespace

bool CPProfile::WriteSave(const std::string& fileName, const LocalTimeFields& savedAt) {
  const int slot = SlotOrLog("WriteSave", fileName);
  if (slot < 0) {
    return false;
  }
  CPSaveRecord record;
  record.profileName = m_profileName;
  record.playerCarName = m_playerCarName;
  record.savedAt = savedAt;
  record.racesPassed = racesPassed;
  record.medals = m_medals;
  return WriteSlotBytes(slot, savefile::Encode(record));
}

bool CPProfile::SaveGame(const LocalTimeFields& savedAt) {
  if (saveSlot >= 0 && saveSlot < savefile::kSlotCount) {
    return WriteSave(savefile::FileNameOfSlot(saveSlot), savedAt);
  }
  CPSaveRecord record;
  std::string problem;
  for (int slot = 0; slot < savefile::kSlotCount; ++slot) {
    if (ReadSlot(slot, record, problem) == SlotRead::kFree) {
      if (!WriteSave(savefile::FileNameOfSlot(slot), savedAt)) {
        return false;
      }
      saveSlot = slot;
      return true;
    }
  }
  CPLog::Instance().Write(0,
                          "Profile \"%s\" not saved: no save slot is free, and another profile's "
                          "save or a damaged file is never written over\n",
                          MakeLogSafe(m_profileName).c_str());
  return false;
}

bool CPProfile::LoadGame(const std::string& fileName) {
  const int slot = SlotOrLog("LoadGame", fileName);
  if (slot < 0) {
    return false;
  }
  CPSaveRecord record;
  std::string problem;
  switch (ReadSlot(slot, record, problem)) {
    case SlotRead::kFree:
      return false;
    case SlotRead::kDamaged:
    case SlotRead::kUnreadable:
      CPLog::Instance().Write(0, "Save %s not loaded: %s\n", savefile::PathOfSlot(slot).c_str(),
                              problem.c_str());
      return false;
    case SlotRead::kSaved:
      break;
  }
  if (record.profileName != m_profileName) {
    if (CPGameData* data = GetGameData()) {
      data->currentMission = 1;
    }
  }
  m_profileName = record.profileName;
  saveSlot = slot;
  m_playerCarName = record.playerCarName;
  racesPassed = record.racesPassed;
  m_medals = record.medals;
  return true;
}

CPProfile::SlotInfo CPProfile::ListSlot(int slot) const {
  SlotInfo info;
  if (slot < 0 || slot >= savefile::kSlotCount) {
    return info;
  }
  CPSaveRecord record;
  std::string problem;
  const std::string path = savefile::PathOfSlot(slot);
  switch (ReadSlot(slot, record, problem)) {
    case SlotRead::kFree:
      break;
    case SlotRead::kSaved:
      info.state = SlotState::kSaved;
      info.profileName = record.profileName;
      break;
    case SlotRead::kDamaged:
      info.state = SlotState::kDamaged;
      CPLog::Instance().Write(0, "Save %s is damaged: %s\n", path.c_str(), problem.c_str());
      break;
    case SlotRead::kUnreadable:
      // Neither free nor loadable: listed as a damaged file is.
      info.state = SlotState::kDamaged;
      CPLog::Instance().Write(0, "Save %s is not listed: %s\n", path.c_str(), problem.c_str());
      break;
  }
  return info;
}

bool CPProfile::DeleteSave(const std::string& fileName) {
  const int slot = SlotOrLog("DeleteSave", fileName);
  if (slot < 0) {
    return false;
  }
  return WriteSlotBytes(slot, {});
}
