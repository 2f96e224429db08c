/*
 * Does nothing here: the constructor drops its arguments, callback included, and the window is 0.
 */
#include "platform/shutdown_block.h"

namespace platform {

struct ShutdownBlock::State {};

ShutdownBlock::ShutdownBlock(const std::string&, const std::string&, std::function<void()>) {}

ShutdownBlock::~ShutdownBlock() = default;

std::intptr_t ShutdownBlock::window() const noexcept {
  return 0;
}

} // namespace platform
