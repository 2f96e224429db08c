#pragma once

#include "tests/device/support/scripted_peer.h"

#include <map>
#include <string>

namespace tq::test {

// The answers of a scanner to the seven inquiries, keyed by command ("ID",
// "MN", "SN", "FV0", "HV", "DI", "FV1"). Healthy by default; a test replaces
// the packets of the inquiries it spoils.
struct InfoAnswers {
  std::map<std::string, Packets> packets;

  InfoAnswers();
  // A healthy answer with these data bytes (after the 5 bytes of echo and result).
  void Data(const std::string& command, const std::string& data, const std::string& result = "00");
  ScriptedPeer::Responder Responder() const;
};

// The data of the healthy answers.
inline constexpr char kInfoId[] = "RV38-IDENT-0123456789ABCDEFGHIJKLMNO"; // 36 bytes
inline constexpr char kInfoModel[] = "RV-38T/LM";
inline constexpr char kInfoSerial[] = "SN1234567";
inline constexpr char kInfoFw1[] = "V15 ,D1A2"; // version, one byte, sum
inline constexpr char kInfoHw[] = "A01";
inline constexpr char kInfoDi[] = "3";
inline constexpr char kInfoFw2[] = "V12 ,A0B1";

} // namespace tq::test
