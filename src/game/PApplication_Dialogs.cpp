// The start dialog ("Demo") and its options page, drawn with Dear ImGui.
#include <imgui.h>

#include <algorithm>
#include <array>

#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "game/PApplication.h"
#include "game/PStartDialogs.h"
#include "platform/ModalDialog.h"

namespace {

constexpr int kStartWidth = 220, kStartHeight = 100;
constexpr int kOptionsWidth = 420, kOptionsHeight = 560;
constexpr int kMessageWidth = 480, kMessageHeight = 220;
// The most of a reason the message shows; the log holds it whole.
constexpr size_t kMessageReasonBytes = 400;

// The reason as the message box shows it: safe text, cut at a character.
std::string MessageText(const std::string& reason) {
  std::string text = MakeLogSafe(reason);
  if (text.size() > kMessageReasonBytes) {
    size_t cut = kMessageReasonBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    text.resize(cut);
    text += " ...";
  }
  return text;
}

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

// A labelled slider with tick marks under it and its two end labels under its
// ends. While the pointer is over it, the arrow keys move it by one step and
// the page keys by one step too (the bars' line and page sizes are equal).
template <size_t TickCount>
void TrackBar(const char* title, const char* id, int* value, int low, int high, int step,
              const std::array<int, TickCount>& ticks, const char* lowLabel,
              const char* highLabel) {
  ImGui::TextUnformatted(title);
  const float left = ImGui::GetCursorPosX();
  const float width = ImGui::CalcItemWidth();
  ImGui::SliderInt(id, value, low, high, "%d");
  if (ImGui::IsItemHovered()) {
    const int keys[][2] = {{ImGuiKey_LeftArrow, -1}, {ImGuiKey_UpArrow, -1},
                           {ImGuiKey_PageUp, -1},    {ImGuiKey_RightArrow, 1},
                           {ImGuiKey_DownArrow, 1},  {ImGuiKey_PageDown, 1}};
    for (const auto& key : keys) {
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(key[0]))) {
        *value = StepTrackBar(*value, key[1], step, low, high);
      }
    }
  }
  // Ticks where the grab's centre stands at those values, as the slider
  // places it: a grab of at least GrabMinSize inside a 2-pixel padding.
  const ImVec2 frameMin = ImGui::GetItemRectMin(), frameMax = ImGui::GetItemRectMax();
  const float frameWidth = frameMax.x - frameMin.x;
  const float padding = 2.0f;
  const float grab = std::max(ImGui::GetStyle().GrabMinSize, frameWidth / float(high - low + 1));
  const float usable = frameWidth - 2 * padding - grab;
  ImDrawList* drawList = ImGui::GetWindowDrawList();
  for (int tick : ticks) {
    const float x =
        frameMin.x + padding + grab / 2 + usable * float(tick - low) / float(high - low);
    drawList->AddLine(ImVec2(x, frameMax.y + 1), ImVec2(x, frameMax.y + 5),
                      ImGui::GetColorU32(ImGuiCol_Text));
  }
  ImGui::Dummy(ImVec2(0, 4));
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
  TrackBar("Particles", "##particles", &values.psystems, kParticlesMin, kParticlesMax,
           kParticlesStep, std::array<int, 0>{}, "few", "many");
  TrackBar("Clip Distance", "##distance", &values.distance, kDistanceMin, kDistanceMax,
           kDistanceStep, kDistanceTicks, "near", "far");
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
  if (DialogButton("OK", 100)) {
    *ok = true;
    return false;
  }
  ImGui::SameLine();
  if (DialogButton("Cancel", 100)) {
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
              StoreOptions(*options, g_Settings, *m_config);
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
        const float width = ImGui::GetContentRegionAvail().x;
        if (DialogButton("Start Game", width)) {
          result = IDC_START_GAME;
          return false;
        }
        if (DialogButton("Options", width)) {
          options = std::make_unique<COptionsDialog>(ReadOptions(g_Settings));
          frame.SetTitle("Options");
          frame.SetSize(kOptionsWidth, kOptionsHeight);
        }
        if (DialogButton("Exit", width)) {
          result = IDC_EXIT;
          return false;
        }
        return true;
      });
  return end == ModalDialogEnd::kEnded && result == IDC_START_GAME;
}

void CPApplication::ShowStopMessage(const std::string& reason, bool logged) {
  const std::string text = MessageText(reason);
  RunModalDialog(kTitle, kMessageWidth, kMessageHeight, [&](ModalDialogFrame& frame) {
    if (frame.CloseRequested()) {
      return false;
    }
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("The game cannot go on:");
    ImGui::Spacing();
    ImGui::TextUnformatted(text.c_str());
    ImGui::Spacing();
    ImGui::TextUnformatted(logged ? "log.txt in the game folder has the details. The game ends "
                                    "when this message is closed."
                                  : "The game ends when this message is closed.");
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    return !DialogButton("OK", 100);
  });
}
