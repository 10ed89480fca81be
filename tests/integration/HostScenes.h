#pragma once
// First scenes for runs of hallhost in these tests.

namespace hostscenes {

/// Only the start-up component.
inline constexpr const char* kStartOnly =
    R"({"name": "Start", "objects": [{"name": "GlobalGenerator", "components": [{"type": "GlobalGenerator"}]}]})";

/// The start-up component and the update panel with its failure box, as a hall's first scene has them.
inline constexpr const char* kPanelScene = R"({"name": "Start", "objects": [
      {"name": "GlobalGenerator", "components": [{"type": "GlobalGenerator"}]},
      {"name": "loginPanel", "children": [
        {"name": "Camera", "children": [{"name": "UpdateMessageBox", "active": false, "children": [
          {"name": "Text", "components": [{"type": "Text"}]},
          {"name": "Button", "components": [{"type": "Button"}]}]}]},
        {"name": "Parent", "children": [
          {"name": "Slider", "components": [{"type": "Slider"}]},
          {"name": "Text", "components": [{"type": "Text"}]},
          {"name": "progressText", "components": [{"type": "Text"}]}]}]}]})";

} // namespace hostscenes
