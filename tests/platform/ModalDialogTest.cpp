#include "platform/ModalDialog.h"

#include <gtest/gtest.h>
#include <imgui.h>

TEST(ModalDialog, RunsImGuiFramesHeadlessUntilTheContentEndsIt) {
  int frames = 0;
  bool clicked = false;
  const ModalDialogEnd end = RunModalDialog("Demo", 200, 120, [&](ModalDialogFrame& frame) {
    clicked |= ImGui::Button("Start Game");
    if (frames == 1) {
      frame.SetTitle("Options");
      frame.SetSize(300, 200);
    }
    EXPECT_FALSE(frame.CloseRequested());
    return ++frames < 3;
  });
  EXPECT_EQ(end, ModalDialogEnd::kEnded);
  EXPECT_EQ(frames, 3);
  EXPECT_FALSE(clicked);
}
