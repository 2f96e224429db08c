/*
 * Builds the JSON text for scanner and phase events, and the phase members that a progress event
 * takes in. It only returns strings; writing them is the caller's part. PhaseEvent and
 * PhaseMembers share FirmwareMember, so both leave the firmware out in the same case.
 */
#include "framework/console/run_events.h"

#include "framework/console/text.h"

namespace console {

namespace {

// ,"firmware":N unless the phase is the read-back, which is of both.
std::string FirmwareMember(const tq::RunPhase& phase) {
  return phase.kind == tq::PhaseKind::ReadBack ? "" : ",\"firmware\":" + std::to_string(phase.firmware);
}

} // namespace

std::string ScannerEvent(const tq::ScannerFacts& facts, const JsonMembers& more) {
  std::string line = "{\"event\":\"scanner\",\"path\":" + JsonString(facts.path) +
                     ",\"vendor\":" + JsonString(facts.vendor) + ",\"product\":" + JsonString(facts.product);
  // Before the scanner has answered, these six members are missing altogether and not written as
  // empty strings.
  if (const std::optional<tq::ScannerAnswers>& a = facts.answers) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"model", &a->model},    {"serial", &a->serial},          {"fw1-version", &a->fw1Version},
        {"fw1-sum", &a->fw1Sum}, {"fw2-version", &a->fw2Version}, {"fw2-sum", &a->fw2Sum},
    };
    for (const auto& [name, value] : fields) {
      line += std::string(",\"") + name + "\":" + JsonString(*value);
    }
  }
  // The name is quoted here but the value is not: a text must come in already quoted and escaped,
  // or the object is no longer valid JSON.
  for (const auto& [name, value] : more) {
    line += "," + JsonString(name) + ":" + value;
  }
  return line + "}";
}

std::string PhaseEvent(const tq::RunPhase& phase) {
  return std::string("{\"event\":\"phase\",\"kind\":\"") + tq::PhaseWord(phase.kind) + "\"" +
         FirmwareMember(phase) + ",\"step\":" + std::to_string(phase.step) +
         ",\"steps\":" + std::to_string(phase.steps) + "}";
}

// Starts with a comma and closes nothing, so it belongs inside an open object that already has a
// member.
std::string PhaseMembers(const tq::RunPhase& phase) {
  return std::string(",\"phase\":\"") + tq::PhaseWord(phase.kind) + "\"" + FirmwareMember(phase) +
         ",\"step\":" + std::to_string(phase.step);
}

} // namespace console
