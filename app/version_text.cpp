/*
 * Builds the two parts of the version report, which a caller joins. Both go through images 1 and 2
 * and skip one that is not present, so without images the first part is just the program's line
 * and the second is empty. Versions and sums come from the target table, while digests and
 * verdicts are worked out from the image's bytes at each call.
 */
#include "app/version_text.h"

#include "resources/texts.h"
#include "update/image_check.h"
#include "update/images.h"
#include "update/sha256.h"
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
      // Drops trailing spaces: "1.02  " is cut from index 4. For all spaces npos + 1 wraps to 0
      // and the whole text goes.
      version.erase(version.find_last_not_of(' ') + 1);
      char line[256];
      std::snprintf(line, sizeof line, image.format, version.c_str(), image.sum);
      text += line;
    }
  }
  return text;
}

std::string ImageDigestText() {
  std::string text;
  for (const int n : {1, 2}) {
    const FirmwareImage image = FindFirmwareImage(n);
    if (!image.present()) {
      continue;
    }
    const update::ImageVerdict verdict = update::CheckCarriedImage(n, image.text());
    const std::string state =
        verdict.whole() ? std::string(texts::console::kImageWhole)
                        : texts::Fill(texts::console::kImageDamaged, {update::DescribeVerdict(verdict)});
    // Images count from 1, the array of their numbers from 0.
    text += texts::Fill(texts::console::kImageDigest,
                        {texts::image::kNumber[n - 1], update::Sha256Hex(image.text()), state});
  }
  return text;
}
