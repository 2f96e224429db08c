#include "app/cli_options.h"

#include "resources/texts.h"

#include <string>
#include <string_view>

namespace {

enum class Option { AcceptTerms, Yes, Json, Help, Version, History };

struct LongOption {
  std::string_view name;
  Option option;
};

constexpr LongOption kLongOptions[] = {
    {"accept-terms", Option::AcceptTerms},
    {"yes", Option::Yes},
    {"json", Option::Json},
    {"help", Option::Help},
    {"version", Option::Version},
    {"history", Option::History},
};

struct ShortOption {
  char letter;
  Option option;
};

constexpr ShortOption kShortOptions[] = {{'h', Option::Help}, {'V', Option::Version}};

struct Parsed {
  CliCommand command;
  bool help = false;
  bool version = false;
  bool history = false;
};

void Apply(Option option, Parsed& parsed) {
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
  case Option::History:
    parsed.history = true;
    break;
  }
}

void Refuse(Parsed& parsed, std::string error) {
  if (parsed.command.error.empty()) {
    parsed.command.error = std::move(error);
  }
}

// "--name" or "--name=value" (no option takes a value).
void ParseLong(std::string_view argument, Parsed& parsed) {
  std::string_view name = argument.substr(2);
  const std::size_t equals = name.find('=');
  const bool hasValue = equals != std::string_view::npos;
  if (hasValue) {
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
  } else if (hasValue) {
    Refuse(parsed, texts::Fill(texts::console::kOptionTakesNoValue, {match->name}));
  } else {
    Apply(match->option, parsed);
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
    Apply(match->option, parsed);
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
      ParseLong(argument, parsed);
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
  } else if (parsed.history) {
    command.action = CliCommand::Action::History;
  }
  return command;
}
