/*
 * Holds back error and status boxes while the scanner is written and shows them, in the order they
 * were asked for, once EndWriting has released the guard.
 */
#include "update/writing_user.h"

#include <type_traits>
#include <utility>

namespace update {

void WritingUser::EndWriting() {
  writing_ = false;
  guard_.reset();
  // boxes_ is emptied before the first box is shown, so no box can come up twice.
  std::vector<HeldBox> boxes = std::exchange(boxes_, {});
  for (const HeldBox& box : boxes) {
    std::visit(
        [this](const auto& shown) {
          if constexpr (std::is_same_v<std::decay_t<decltype(shown)>, std::string>) {
            user_.ShowError(shown.c_str());
          } else {
            user_.ShowStatusMessage(shown);
          }
        },
        box);
  }
}

void WritingUser::ShowError(const char* text) {
  if (writing_) {
    // Stored as a copy, since the caller's text need not last until EndWriting.
    boxes_.emplace_back(std::string(text));
    return;
  }
  user_.ShowError(text);
}

void WritingUser::ShowStatusMessage(const StatusMessage& message) {
  if (writing_) {
    boxes_.emplace_back(message);
    return;
  }
  user_.ShowStatusMessage(message);
}

} // namespace update
