// The start dialog ("Demo") and its options page, drawn with Dear ImGui.
#include <imgui.h>

#include "game/PApplication.h"
#include "engine/PConfig.h"
#include "game/PStartDialogs.h"
#include "platform/ModalDialog.h"

namespace {

constexpr int kStartWidth = 220, kStartHeight = 100;
constexpr int kOptionsWidth = 420, kOptionsHeight = 560;

bool ComboBox(const char* label, const std::vector<std::string>& items, int selected, int* chosen) {
  bool changed = false;
  if (ImGui::BeginCombo(label, items[selected].c_str())) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (ImGui::Selectable(items[i].c_str(), i == selected)) {
        *chosen = i;
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

// A labelled slider with its two end labels under its ends.
void TrackBar(const char* title, const char* id, int* value, int low, int high,
              const char* lowLabel, const char* highLabel) {
  ImGui::TextUnformatted(title);
  const float left = ImGui::GetCursorPosX();
  const float width = ImGui::CalcItemWidth();
  ImGui::SliderInt(id, value, low, high, "%d");
  ImGui::TextUnformatted(lowLabel);
  ImGui::SameLine(left + width - ImGui::CalcTextSize(highLabel).x);
  ImGui::TextUnformatted(highLabel);
}

// One frame of the options page; false once "OK" or "Cancel" ended it.
bool DrawOptions(COptionsDialog& dialog, bool* ok) {
  int chosen = 0;
  ImGui::TextUnformatted("Video");
  ImGui::Separator();
  if (ComboBox("Video Mode", dialog.GetVideoModeLabels(), dialog.GetVideoModeIndex(), &chosen)) {
    dialog.SelectVideoMode(chosen);
  }
  OptionsValues& values = dialog.Values();
  for (const OptionsCheckBox& box : kOptionsCheckBoxes) {
    bool ticked = values.*box.value != 0;
    if (ImGui::Checkbox(box.label, &ticked)) {
      values.*box.value = ticked ? 1 : 0;
    }
  }
  TrackBar("Particles", "##particles", &values.psystems, kParticlesMin, kParticlesMax, "few",
           "many");
  TrackBar("Clip Distance", "##distance", &values.distance, kDistanceMin, kDistanceMax, "near",
           "far");
  ImGui::TextUnformatted("(recommended for LCD)");

  ImGui::Spacing();
  ImGui::TextUnformatted("Audio");
  ImGui::Separator();
  if (ComboBox("Frequency", dialog.GetFrequencyLabels(), dialog.GetFrequencyIndex(), &chosen)) {
    dialog.SelectFrequency(chosen);
  }
  if (ComboBox("Bitrate", dialog.GetBitRateLabels(), dialog.GetBitRateIndex(), &chosen)) {
    dialog.SelectBitRate(chosen);
  }

  ImGui::Spacing();
  if (ImGui::Button("OK", ImVec2(100, 0))) {
    *ok = true;
    return false;
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100, 0))) {
    return false;
  }
  return true;
}

}  // namespace

bool CPApplication::RunStartDialog() {
  int result = 0;
  std::unique_ptr<COptionsDialog> options;
  const ModalDialogEnd end =
      RunModalDialog("Demo", kStartWidth, kStartHeight, [&](ModalDialogFrame& frame) {
        if (options) {
          bool ok = false;
          // Closing the options page stores nothing and returns to the start page.
          if (frame.CloseRequested() || !DrawOptions(*options, &ok)) {
            if (ok) {
              WriteOptions(options->Store(), g_Settings);
            }
            options.reset();
            frame.SetTitle("Demo");
            frame.SetSize(kStartWidth, kStartHeight);
          }
          return true;
        }
        if (frame.CloseRequested()) {
          result = IDC_EXIT;
          return false;
        }
        const ImVec2 size(ImGui::GetContentRegionAvail().x, 0);
        if (ImGui::Button("Start Game", size)) {
          result = IDC_START_GAME;
          return false;
        }
        if (ImGui::Button("Options", size)) {
          options = std::make_unique<COptionsDialog>(ReadOptions(g_Settings));
          frame.SetTitle("Options");
          frame.SetSize(kOptionsWidth, kOptionsHeight);
        }
        if (ImGui::Button("Exit", size)) {
          result = IDC_EXIT;
          return false;
        }
        return true;
      });
  return end == ModalDialogEnd::kEnded && result == IDC_START_GAME;
}
