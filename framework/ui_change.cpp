/*
 * Turns window changes into short lines of text. Describe starts each line with the kind's name
 * and the control id, then adds the fields that this kind uses, with ToString and IconName
 * supplying the words for enum values and icons. The switches have no default case, so a compiler
 * can warn when a new enum value is left out.
 */
#include "framework/ui_change.h"

const char* ToString(ChangeKind kind) noexcept {
  switch (kind) {
  case ChangeKind::Text:
    return "text";
  case ChangeKind::Enable:
    return "enable";
  case ChangeKind::Show:
    return "show";
  case ChangeKind::Focus:
    return "focus";
  case ChangeKind::Progress:
    return "progress";
  case ChangeKind::ProgressRange:
    return "range";
  case ChangeKind::Icon:
    return "icon";
  case ChangeKind::WindowIcon:
    return "window-icon";
  case ChangeKind::SysMenuClose:
    return "close-item";
  case ChangeKind::SysMenuItem:
    return "menu-item";
  }
  // Reached only by a value that matches no enumerator.
  return "?";
}

const char* ToString(SysMenuClose state) noexcept {
  switch (state) {
  case SysMenuClose::Enabled:
    return "enabled";
  case SysMenuClose::Grayed:
    return "grayed";
  case SysMenuClose::Removed:
    return "removed";
  }
  // Describe casts a plain int to this type, so a number without a name can arrive here.
  return "?";
}

namespace {
std::string IconName(const HICON& icon) {
  if (!icon) {
    return "none";
  }
  // A resource icon with id 7 gives "resource:7".
  return (icon->source == IconImage::Source::System ? "system:" : "resource:") + std::to_string(icon->id);
}
} // namespace

std::string Describe(const UiChange& change) {
  std::string line = std::string(ToString(change.kind)) + " " + std::to_string(change.control);
  switch (change.kind) {
  case ChangeKind::Text:
    return line + " \"" + change.text + "\"";
  case ChangeKind::Enable:
  case ChangeKind::Show:
    return line + (change.flag ? " true" : " false");
  case ChangeKind::Focus:
    return line;
  case ChangeKind::Progress:
    return line + " " + std::to_string(change.value);
  case ChangeKind::ProgressRange:
    // Control 5 with bounds 0 and 100 gives "range 5 0..100".
    return line + " " + std::to_string(change.value) + ".." + std::to_string(change.value2);
  case ChangeKind::Icon:
    return line + " " + IconName(change.icon);
  case ChangeKind::WindowIcon:
    return line + (change.flag ? " big " : " small ") + IconName(change.icon);
  case ChangeKind::SysMenuClose:
    return line + " " + ToString(static_cast<SysMenuClose>(change.value));
  case ChangeKind::SysMenuItem:
    return line + " " + std::to_string(change.value) + " \"" + change.text + "\"" +
           (change.flag ? " enabled" : " grayed");
  }
  return line;
}
