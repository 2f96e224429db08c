/*
 * Registers nothing; answers TRUE only for a non-null request whose dwSize matches.
 */
#include "framework/win_types.h"

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) noexcept {
  return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
