#pragma once

#include "platform/device_file.h"
#include "transport/record.h"

#include <cstdint>

// What the transport tells the session's recording (transport/recording/),
// when the program installed one (tqcommio::UseRecorder): opens, closes and
// every transfer, as they happen.
namespace recording {
class Recorder;
}

namespace tqcommio {

// Installs the session's recorder (nullptr: none); the caller keeps it alive
// while it is installed.
void UseRecorder(recording::Recorder* recorder) noexcept;
recording::Recorder* CurrentRecorder() noexcept;

// The record was opened: its device's facts are kept for its transfers.
void RecordOpened(TqCommIoRecord& record) noexcept;
void RecordOpenFailed(const char* path, std::uint32_t status) noexcept;
void RecordClosed(const char* path) noexcept;

// A transfer about to start: its start time when it will be recorded, else 0.
std::uint64_t TransferBegins() noexcept;
void RecordTransfer(const TqCommIoRecord& record, bool in, const void* data, std::uint32_t asked,
                    std::uint32_t done, platform::TransferResult result, std::uint32_t error,
                    std::uint64_t began) noexcept;

} // namespace tqcommio
