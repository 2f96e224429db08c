#include "app/cli_options.h"

#include "resources/texts.h"
#include "transport/vendor_id.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

enum class Option { AcceptTerms, Yes, Json, Help, Version, VendorId, List, Device, Wait, History };

// Whether an option takes a value.
enum class Value { None, Required, Optional };

struct LongOption {
  std::string_view name;
  Option option;
  Value value = Value::None;
};

constexpr LongOption kLongOptions[] = {
    {"accept-terms", Option::AcceptTerms},
    {"yes", Option::Yes},
    {"json", Option::Json},
    {"help", Option::Help},
    {"version", Option::Version},
    {"vendor-id", Option::VendorId, Value::Required},
    {"list", Option::List},
    {"device", Option::Device, Value::Required},
    {"wait", Option::Wait, Value::Optional},
    {"history", Option::History},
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

// "--name" or "--name=value". True when the option needs the next argument
// as its value.
bool ParseLong(std::string_view argument, Parsed& parsed) {
  std::string_view name = argument.substr(2);
  const std::size_t equals = name.find('=');
  const bool hasValue = equals != std::string_view::npos;
  std::optional<std::string_view> value;
  if (hasValue) {
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  const LongOption* match = nullptr;
  int prefixMatches = 0;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) {
      match = &option;
      prefixMatches = 1;
      break;
    }
    if (!name.empty() && option.name.substr(0, name.size()) == name) {
      match = &option;
      ++prefixMatches;
    }
  }
  if (match == nullptr) {
    Refuse(parsed, texts::Fill(texts::console::kUnknownOption, {name}));
  } else if (prefixMatches > 1) {
    Refuse(parsed, texts::Fill(texts::console::kAmbiguousOption, {name}));
  } else if (hasValue && match->value == Value::None) {
    Refuse(parsed, texts::Fill(texts::console::kOptionTakesNoValue, {match->name}));
  } else if (!hasValue && match->value == Value::Required) {
    return true;
  } else {
    Apply(match->option, value, parsed);
  }
  return false;
}

// The option that needs the next argument, given it.
void ApplyNext(std::string_view argument, const char* next, Parsed& parsed) {
  std::string_view name = argument.substr(2);
  for (const LongOption& option : kLongOptions) {
    if (option.name.substr(0, name.size()) == name) {
      if (next == nullptr) {
        Refuse(parsed, texts::Fill(texts::console::kOptionNeedsValue, {option.name}));
      } else {
        Apply(option.option, std::string_view(next), parsed);
      }
      return;
    }
  }
}

// "-h", "-V", or several letters together.
void ParseShort(std::string_view argument, Parsed& parsed) {
  for (const char letter : argument.substr(1)) {
    const ShortOption* match = nullptr;
    for (const ShortOption& option : kShortOptions) {
      if (option.letter == letter) {
        match = &option;
      }
    }
    if (match == nullptr) {
      Refuse(parsed, texts::Fill(texts::console::kInvalidOption, {std::string_view(&letter, 1)}));
      return;
    }
    Apply(match->option, std::nullopt, parsed);
  }
}

} // namespace

CliCommand ParseCliCommand(int argc, const char* const* argv) {
  Parsed parsed;
  bool optionsEnded = false;
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    if (argv[i] == nullptr) {
      continue;
    }
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      continue; // the tool's own (/Sum, /ErrLog) or nobody's: start-up's rule
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument[1] == '-') {
      if (ParseLong(argument, parsed)) {
        ++i;
        ApplyNext(argument, i < argc ? argv[i] : nullptr, parsed);
      }
    } else {
      ParseShort(argument, parsed);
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
  }
  return command;
}
