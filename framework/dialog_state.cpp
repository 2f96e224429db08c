/*
 * Looks controls up by a linear scan; the writable overload reuses the const one and casts its
 * result back.
 */
#include "framework/dialog_state.h"

const ControlState* DialogState::Find(int id) const {
  if (id == 0) {
    return &window;
  }
  for (const ControlState& control : controls) {
    if (control.id == id) {
      return &control;
    }
  }
  return nullptr;
}

ControlState* DialogState::Find(int id) {
  return const_cast<ControlState*>(static_cast<const DialogState*>(this)->Find(id));
}
