/*
 * Tests the static lost and reset notifications of CPDeviceObject. Recorder appends "lost name" or
 * "reset name" to a shared log, so the order in which live objects are told can be compared as one
 * vector. The first test covers order, destroyed objects and copies; the second covers an object
 * that deletes itself inside its own callback.
 */
#include "Render/PDeviceObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Recorder : public CPDeviceObject {
 public:
  Recorder(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void OnLostDevice() override { m_log->push_back("lost " + m_name); }
  void OnResetDevice() override { m_log->push_back("reset " + m_name); }

 private:
  std::vector<std::string>* m_log;
  std::string m_name;
};

}  // namespace

TEST(DeviceObject, NotifiesLiveObjectsInTheOrderTheyWereMade) {
  std::vector<std::string> log;
  auto a = std::make_unique<Recorder>(&log, "a");
  auto b = std::make_unique<Recorder>(&log, "b");
  auto c = std::make_unique<Recorder>(&log, "c");
  b.reset();
  Recorder copy(*a);  // a copy registers on its own, after c
  CPDeviceObject::NotifyLostDevice();
  CPDeviceObject::NotifyResetDevice();
  // The copy keeps the name "a", which gives the third entry in each round; b was destroyed before
  // the calls, so it never appears.
  EXPECT_EQ(log, (std::vector<std::string>{"lost a", "lost c", "lost a", "reset a", "reset c",
                                           "reset a"}));
}

TEST(DeviceObject, AnObjectMayDestroyItselfWhileBeingTold) {
  struct SelfDestroying : CPDeviceObject {
    explicit SelfDestroying(std::unique_ptr<SelfDestroying>* owner) : owner(owner) {}
    // Resetting the owner deletes this object in the middle of NotifyLostDevice; "after" is still
    // told, so the walk over the registered objects survives the removal.
    void OnLostDevice() override { owner->reset(); }
    void OnResetDevice() override {}
    std::unique_ptr<SelfDestroying>* owner;
  };
  std::vector<std::string> log;
  std::unique_ptr<SelfDestroying> doomed;
  doomed = std::make_unique<SelfDestroying>(&doomed);
  Recorder after(&log, "after");
  CPDeviceObject::NotifyLostDevice();
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"lost after"}));
}
