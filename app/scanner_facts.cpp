/*
 * Builds the description of a scanner from its path, its ids and, when given, its device record.
 * The shorter overload works out the ids and hands over to the longer one, which formats them and
 * copies the record's fixed-width fields into strings. Without a record the answers stay unset.
 */
#include "app/scanner_facts.h"

#include "transport/device_types.h"
#include "transport/tqcommio.h"
#include "transport/vendor_id.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace {

// A fixed-width field up to its first NUL.
std::string Field(const char* field, std::size_t size) {
  // strnlen stops at the field's width, so a field filled to its last byte without a NUL is still
  // read within bounds.
  return std::string(field, strnlen(field, size));
}

} // namespace

tq::ScannerFacts ScannerFactsOf(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                                const TQ_DV_INFO* info) {
  tq::ScannerFacts facts{path, tqcommio::FormatId(vendorId), tqcommio::FormatId(productId), std::nullopt};
  if (info != nullptr) {
    const TQ_DV_INFO& i = *info;
    facts.answers = tq::ScannerAnswers{
        Field(i.szModelName, sizeof i.szModelName),   Field(i.szSerialNo, sizeof i.szSerialNo),
        Field(i.szFw1Version, sizeof i.szFw1Version), Field(i.szFw1Sum, sizeof i.szFw1Sum),
        Field(i.szFw2Version, sizeof i.szFw2Version), Field(i.szFw2Sum, sizeof i.szFw2Sum),
    };
  }
  return facts;
}

tq::ScannerFacts ScannerFactsOf(const std::string& path, const TQ_DV_INFO* info) {
  if (const std::optional<tqcommio::DeviceIds> ids = tqcommio::IdsInPath(path)) {
    return ScannerFactsOf(path, ids->vendorId, ids->productId, info);
  }
  // The product id 0 only fills the argument; the text formatted from it is replaced on the next
  // line.
  tq::ScannerFacts facts = ScannerFactsOf(path, TqCommIo_VendorId(), 0, info);
  facts.product = std::string(tqcommio::ProductId(TQIO_DEVICE_RV38));
  return facts;
}
