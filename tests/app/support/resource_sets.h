#pragma once

#include <initializer_list>
#include <memory>

namespace tq::test {

// For its lifetime, the program's resources are the built-in ones with the
// named resources removed (Remove) or of size 0 (Empty).
class ScopedResourceChange {
public:
  enum class Mode { Remove, Empty };
  explicit ScopedResourceChange(std::initializer_list<unsigned> names, Mode mode = Mode::Remove);
  ~ScopedResourceChange();
  ScopedResourceChange(const ScopedResourceChange&) = delete;
  ScopedResourceChange& operator=(const ScopedResourceChange&) = delete;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace tq::test
