#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The device information record: 200 bytes of fixed-width, zero-filled fields.
struct TQ_DV_INFO {
  char szLibName[16];    // "TqDvRv38"
  char szLibVersion[16]; // "1.0.2.3"
  char szId[37];         // "ID" answer, 36 bytes
  char szModelName[16];  // "MN" answer, "RV-38T/LM"
  char szSerialNo[10];   // "SN" answer, 9 characters
  char szFw1Version[5];  // "FV0" answer, 4 characters
  char szFw1Sum[5];      // "FV0" answer, 4 characters
  char szHwVersion[4];   // "HV" answer, 3 characters
  std::int32_t nDi;      // "DI" answer, one digit
  char reserved1[63];
  char szFw2Version[5]; // "FV1" answer, 4 characters
  char szFw2Sum[5];     // "FV1" answer, 4 characters
  char reserved2[11];
};

static_assert(sizeof(TQ_DV_INFO) == 200);
static_assert(offsetof(TQ_DV_INFO, szLibName) == 0);
static_assert(offsetof(TQ_DV_INFO, szLibVersion) == 16);
static_assert(offsetof(TQ_DV_INFO, szId) == 32);
static_assert(offsetof(TQ_DV_INFO, szModelName) == 69);
static_assert(offsetof(TQ_DV_INFO, szSerialNo) == 85);
static_assert(offsetof(TQ_DV_INFO, szFw1Version) == 95);
static_assert(offsetof(TQ_DV_INFO, szFw1Sum) == 100);
static_assert(offsetof(TQ_DV_INFO, szHwVersion) == 105);
static_assert(offsetof(TQ_DV_INFO, nDi) == 112);
static_assert(offsetof(TQ_DV_INFO, reserved1) == 116);
static_assert(offsetof(TQ_DV_INFO, szFw2Version) == 179);
static_assert(offsetof(TQ_DV_INFO, szFw2Sum) == 184);
static_assert(offsetof(TQ_DV_INFO, reserved2) == 189);

// The library's own name and version, stamped into every record.
inline constexpr char kTqDvLibName[] = "TqDvRv38";
inline constexpr char kTqDvLibVersion[] = "1.0.2.3";

// A field of the record up to its first NUL, every byte that is not printable
// ASCII shown as '?': the scanner's bytes as a box or a log line may show them.
std::string PrintableField(const char* field, std::size_t size);
