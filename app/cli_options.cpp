#include "app/cli_options.h"

#include "resources/texts.h"
#include "transport/vendor_id.h"

#include <getopt.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// getopt_long's values: each long option's is its own, from 256 on, so that
// none is a letter.
enum class Option {
  AcceptTerms = 256,
  Yes,
  Json,
  Help,
  Version,
  VendorId,
  List,
  Device,
  Wait,
  History,
  Report
};

constexpr int Val(Option option) {
  return static_cast<int>(option);
}

constexpr option kLongOptions[] = {
    {"accept-terms", no_argument, nullptr, Val(Option::AcceptTerms)},
    {"yes", no_argument, nullptr, Val(Option::Yes)},
    {"json", no_argument, nullptr, Val(Option::Json)},
    {"help", no_argument, nullptr, Val(Option::Help)},
    {"version", no_argument, nullptr, Val(Option::Version)},
    {"vendor-id", required_argument, nullptr, Val(Option::VendorId)},
    {"list", no_argument, nullptr, Val(Option::List)},
    {"device", required_argument, nullptr, Val(Option::Device)},
    {"wait", optional_argument, nullptr, Val(Option::Wait)},
    {"history", no_argument, nullptr, Val(Option::History)},
    {"report", optional_argument, nullptr, Val(Option::Report)},
    {nullptr, 0, nullptr, 0},
};

struct ShortOption {
  char letter;
  Option option;
};

constexpr ShortOption kShortOptions[] = {{'h', Option::Help}, {'V', Option::Version}, {'y', Option::Yes}};

struct Parsed {
  CliCommand command;
  bool help = false;
  bool version = false;
  bool list = false;
  bool history = false;
};

void Refuse(Parsed& parsed, std::string error) {
  if (parsed.command.error.empty()) {
    parsed.command.error = std::move(error);
  }
}

// Seconds as a decimal number up to kMaxWaitSeconds.
std::optional<unsigned> ParseSeconds(std::string_view text) {
  if (text.empty() || text.size() > 7) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > kMaxWaitSeconds) {
    return std::nullopt;
  }
  return value;
}

void Apply(Option option, const std::optional<std::string_view>& value, Parsed& parsed) {
  switch (option) {
  case Option::AcceptTerms:
    parsed.command.acceptTerms = true;
    break;
  case Option::Yes:
    parsed.command.yes = true;
    break;
  case Option::Json:
    parsed.command.json = true;
    break;
  case Option::Help:
    parsed.help = true;
    break;
  case Option::Version:
    parsed.version = true;
    break;
  case Option::List:
    parsed.list = true;
    break;
  case Option::History:
    parsed.history = true;
    break;
  case Option::Report:
    parsed.command.report = true;
    if (value) {
      if (value->empty()) {
        Refuse(parsed, texts::Fill(texts::console::kOptionNeedsValue, {"report"}));
      } else {
        parsed.command.reportFile = std::string(*value);
      }
    }
    break;
  case Option::VendorId:
    if (!tqcommio::ParseVendorId(value.value_or(""))) {
      Refuse(parsed, texts::Fill(texts::vendor::kBadOption, {value.value_or("")}));
    } else {
      parsed.command.vendorId = std::string(*value);
    }
    break;
  case Option::Device:
    if (value.value_or("").empty()) {
      Refuse(parsed, texts::Fill(texts::console::kOptionNeedsValue, {"device"}));
    } else {
      parsed.command.device = std::string(*value);
    }
    break;
  case Option::Wait:
    parsed.command.wait = true;
    if (value) {
      parsed.command.waitSeconds = ParseSeconds(*value);
      if (!parsed.command.waitSeconds) {
        Refuse(parsed, texts::Fill(texts::console::kBadWaitSeconds, {*value}));
      }
    }
    break;
  }
}

// Why getopt_long refused an argument: optopt names the option whose value
// is wrong or missing, or the letter not known; 0 is a long option not known,
// or one whose prefix names several.
std::string Refusal(int refused, std::string_view argument) {
  if (refused == 0) {
    const std::string_view name = argument.substr(2, argument.find('=') - 2);
    for (const option& o : kLongOptions) {
      if (o.name != nullptr && !name.empty() && std::string_view(o.name).starts_with(name)) {
        return texts::Fill(texts::console::kAmbiguousOption, {name});
      }
    }
    return texts::Fill(texts::console::kUnknownOption, {name});
  }
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == refused) {
      return texts::Fill(o.has_arg == no_argument ? texts::console::kOptionTakesNoValue
                                                  : texts::console::kOptionNeedsValue,
                         {o.name});
    }
  }
  const char letter = static_cast<char>(refused);
  return texts::Fill(texts::console::kInvalidOption, {std::string_view(&letter, 1)});
}

// What getopt_long returned for an option: a letter or a long option's value.
Option OptionOf(int found) {
  for (const ShortOption& o : kShortOptions) {
    if (o.letter == found) {
      return o.option;
    }
  }
  return static_cast<Option>(found);
}

// The first option given beside --report that asks for something else: an
// update (its options), the list or the history; empty when none does.
std::string AgainstReport(const Parsed& parsed) {
  const CliCommand& c = parsed.command;
  const std::pair<bool, const char*> others[] = {
      {parsed.list, "--list"}, {parsed.history, "--history"},      {c.acceptTerms, "--accept-terms"},
      {c.yes, "--yes"},        {c.device.has_value(), "--device"}, {c.wait, "--wait"},
  };
  for (const auto& [given, name] : others) {
    if (given) {
      return name;
    }
  }
  return {};
}

} // namespace

CliCommand ParseCliCommand(int argc, const char* const* argv) {
  Parsed parsed;
  // '-': every other argument comes back in its place (start-up's /Switches
  // stay where they are, whatever POSIXLY_CORRECT says); ':': a missing value
  // is told from a wrong option.
  std::string shortOptions = "-:";
  for (const ShortOption& o : kShortOptions) {
    shortOptions += o.letter;
  }
  optind = 0; // a fresh scan: getopt_long keeps its place between calls
  opterr = 0; // the messages are the tool's
  // Returning every argument in place, getopt_long leaves argv as it is.
  char* const* args = const_cast<char* const*>(argv);
  for (int found = 0; argv != nullptr &&
                      (found = getopt_long(argc, args, shortOptions.c_str(), kLongOptions, nullptr)) != -1;) {
    // -? and /? ask for the help, as Windows programs answer them.
    if ((found == '?' && optopt == '?') ||
        (found == 1 && optarg != nullptr && std::string_view(optarg) == "/?")) {
      parsed.help = true;
    } else if (found == '?' || found == ':') {
      Refuse(parsed, Refusal(optopt, args[optind - 1]));
    } else if (found != 1) { // 1: not an option, start-up's or nobody's
      Apply(OptionOf(found), optarg != nullptr ? std::optional<std::string_view>(optarg) : std::nullopt,
            parsed);
    }
  }
  if (parsed.command.report && !parsed.help && !parsed.version) {
    if (const std::string other = AgainstReport(parsed); !other.empty()) {
      Refuse(parsed, texts::Fill(texts::console::kNotWithReport, {other}));
    }
  }
  CliCommand command = parsed.command;
  if (!command.error.empty()) {
    command.action = CliCommand::Action::Refuse;
  } else if (parsed.help) {
    command.action = CliCommand::Action::Help;
  } else if (parsed.version) {
    command.action = CliCommand::Action::Version;
  } else if (parsed.list) {
    command.action = CliCommand::Action::List;
  } else if (parsed.history) {
    command.action = CliCommand::Action::History;
  } else if (command.report) {
    command.action = CliCommand::Action::Report;
  }
  return command;
}
