/*
 * Builds a table of a healthy scanner's packets by command and turns it into a responder for
 * ScriptedPeer.
 */
#include "tests/device/support/info_answers.h"

namespace tq::test {

InfoAnswers::InfoAnswers() {
  Data("ID", kInfoId);
  Data("MN", kInfoModel);
  Data("SN", kInfoSerial);
  Data("FV0", kInfoFw1);
  Data("HV", kInfoHw);
  Data("DI", kInfoDi);
  Data("FV1", kInfoFw2);
}

void InfoAnswers::Data(const std::string& command, const std::string& data, const std::string& result) {
  packets[command] = {AckPacket(), ResponsePacket(command, result, data)};
}

ScriptedPeer::Responder InfoAnswers::Responder() const {
  // A copy, so the responder can outlive this object, and later changes to packets do not reach
  // it.
  auto table = packets;
  return [table](const std::string& command) -> Packets {
    auto it = table.find(command);
    return it == table.end() ? Packets{NakPacket('1')} : it->second;
  };
}

} // namespace tq::test
