/*
 * Owns ten car controllers in two fixed lists of five. Update advances a round-robin cursor in
 * each list, so each controller thinks once every five passes. The second list is skipped while it
 * is disabled. ReleaseAll empties the slots, and Refill fills empty slots and rewinds both
 * cursors.
 */
#include "ai/AI_Task.h"

#include "vehicles/PVehicle.h"

AI_Task* AI_Task::s_instance = nullptr;

AI_Task::AI_Task() {
  Refill();
  s_instance = this;
}

AI_Task::~AI_Task() {
  DeleteControllers();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void AI_Task::Update() {
  // For example, with both lists enabled, pass one thinks slot 0 of each list and pass six thinks
  // slot 0 again.
  for (size_t list = 0; list < m_lists.size(); ++list) {
    if (list == 1 && !m_secondEnabled) {
      break;
    }
    int32_t& next = m_next[list];
    // An empty slot is passed over, but its cursor still advances.
    if (AI_Vehicle* controller = m_lists[list][size_t(next)].Get()) {
      controller->Think();
    }
    next = (next + 1) % kListSize;
  }
}

AI_Vehicle* AI_Task::GetController(int32_t index) const {
  if (index < 0 || index >= 2 * kListSize) {
    return nullptr;
  }
  // For example, index 7 maps to the second list, slot 2; index 10 is out of range and gives null.
  return m_lists[size_t(index / kListSize)][size_t(index % kListSize)].Get();
}

AI_Vehicle* AI_Task::FindController(const CPGameObject* car) const {
  if (!car) {
    return nullptr;
  }
  for (const List& list : m_lists) {
    for (const auto& controller : list) {
      if (controller && controller->GetCarVehicle() == car) {
        return controller.Get();
      }
    }
  }
  return nullptr;
}

void AI_Task::Refill() {
  for (List& list : m_lists) {
    for (auto& controller : list) {
      if (!controller) {
        controller = new AI_Vehicle();
      }
    }
  }
  // Both cursors restart at slot 0 so the next pass begins at the first controller.
  m_next = {0, 0};
}

void AI_Task::ReleaseAll() {
  for (List& list : m_lists) {
    for (auto& controller : list) {
      if (controller) {
        controller->ReleaseCar();
      }
    }
  }
  DeleteControllers();
  // The second list stays off until it is enabled again; Refill must run before the slots hold
  // controllers again.
  m_secondEnabled = false;
}

void AI_Task::DeleteControllers() {
  for (List& list : m_lists) {
    for (auto& controller : list) {
      AI_Vehicle* old = controller.Get();
      // The slot is emptied before the object is deleted, so the list never refers to a deleted
      // controller.
      controller = nullptr;
      delete old;
    }
  }
}
