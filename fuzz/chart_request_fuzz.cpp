// libFuzzer target: the command's arguments, one a line, through its parsing into the chart's
// request, the job made of the request (the entries read as the window reads them), and the
// message and hint for whatever error comes, in the order pitchgrid-render takes them before any
// job runs. Every error is an expected outcome, a crash is not; the oracle: each refusal has a
// message, and a refusal of the command's own also says what to change.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "job/chart_request.h"

#include "fuzz_outcome.h"
#include "render_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"pitchgrid-render"};
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    arguments.emplace_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  app::Options o;
  try {
    o = app::ParseArguments(static_cast<int>(arguments.size()), argv.data());
    if (o.help) fuzz::Require(!o.help_text.empty(), "--help made no text");
    if (o.help || o.version) return 0;
    (void)chart::JobOf(o);
  } catch (const std::exception& e) {
    fuzz::Require(!app::MessageFor(e, o).empty(), "a refusal without a message");
    const std::string hint = app::HintFor(e, o);
    if (dynamic_cast<const app::CommandError*>(&e)) fuzz::Require(!hint.empty(), "a refusal without a hint");
  }
  return 0;
}
