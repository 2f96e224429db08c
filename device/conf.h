#pragma once

#include <cstdint>

// The scanning configuration of a device handle: eight 32-bit values. This
// tool only keeps them at their defaults; the scanning operations of the
// library family read them.
struct tag_TQ_DV_RV38_CONF {
  std::int32_t anValue[8];
};

class CTqDvRv38Conf : public tag_TQ_DV_RV38_CONF {
public:
  CTqDvRv38Conf() noexcept { SetDefaults(); }
  virtual ~CTqDvRv38Conf() = default;
  CTqDvRv38Conf(const CTqDvRv38Conf&) = default;
  CTqDvRv38Conf& operator=(const CTqDvRv38Conf&) = default;

  // The first six values 0, the last two 2.
  void SetDefaults() noexcept {
    for (int i = 0; i < 6; ++i) {
      anValue[i] = 0;
    }
    anValue[6] = 2;
    anValue[7] = 2;
  }
};
