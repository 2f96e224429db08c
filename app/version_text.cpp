#include "app/version_text.h"

#include "resources/texts.h"
#include "update/images.h"
#include "update/targets.h"

#include <cstdio>

#ifndef TQ_VERSION
#define TQ_VERSION "0"
#endif

std::string VersionText(const char* program) {
  std::string text = std::string(program) + " " + TQ_VERSION + "\n";
  const TargetVersion& carried = TargetVersionTable[0];
  const struct {
    int image;
    const char* version;
    const char* sum;
    const char* format;
  } images[] = {{1, carried.firmware1Version, carried.firmware1Sum, texts::console::kFirmware1Version},
                {2, carried.firmware2Version, carried.firmware2Sum, texts::console::kFirmware2Version}};
  for (const auto& image : images) {
    if (FindFirmwareImage(image.image).present()) {
      std::string version = image.version;
      version.erase(version.find_last_not_of(' ') + 1);
      char line[256];
      std::snprintf(line, sizeof line, image.format, version.c_str(), image.sum);
      text += line;
    }
  }
  return text;
}
