// The entry a refusal is shown beside, for a front end with entries (the page): told by the error,
// so that it names the entry whose value to change, the sheet's turned sides included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_job.h"
#include "job/chart_plan.h"
#include "render_options.h"

namespace app {
namespace {

// The option whose entry the refusal of these arguments concerns; "(none)" if nothing was refused.
std::string RefusedOption(std::vector<std::string> args) {
  args.insert(args.begin(), "pitchgrid-render");
  // The plan looks at the outputs' folders but creates nothing.
  const std::string folder = ::testing::TempDir();
  args.insert(args.end(), {"-o", folder + "/chart.tiff"});
  for (std::string& a : args)
    if (a == "v.gif") a = folder + "/v.gif";
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Options o;
  try {
    o = ParseArguments(static_cast<int>(argv.size()), argv.data());
    chart::PlanChart(chart::JobOf(o));
  } catch (const std::exception& e) {
    return EntryOptionFor(e, o);
  }
  return "(none)";
}

TEST(EntryOption, FromTheErrorsEntryElseItsKind) {
  struct Case {
    std::vector<std::string> args;
    std::string option;
  };
  const std::vector<Case> cases = {
      // Conversion errors carry their entry.
      {{"--width", "abc"}, "--width"},
      {{"--height", "x"}, "--height"},
      {{"--dpi", ""}, "--dpi"},
      {{"--lpi", "seventy"}, "--lpi"},
      {{"--step", "0.1.2"}, "--step"},
      {{"--strips", "-"}, "--strips"},
      {{"--view", "v.gif", "--view-lpi", "x"}, "--view-lpi"},
      // Without --strips the count is the height's.
      {{"--height", "29.5"}, "--height"},
      // Lenses across the sheet: the chart's width is the sheet's height.
      {{"--orientation", "horizontal", "--height", "abc"}, "--height"},
      {{"--orientation", "horizontal", "--width", "29.5"}, "--width"},
      // Arithmetic errors: their entry where one number raised them, else the first the hint names.
      {{"--lpi", "1e999"}, "--lpi"},
      {{"--width", "0"}, "--width"},
      {{"--dpi", "0"}, "--dpi"},
      // The command's own refusals of an entry.
      {{"--strip-height", "0"}, "--strip-height"},
      {{"--dpi", "2880x"}, "--dpi"},
      {{"--dpi", "2880x0"}, "--dpi"},
      // The engine's, by kind: beside the entry whose value caused them.
      {{"--height", "0"}, "--height"},
      {{"--width", "0.001"}, "--width"},
      {{"--dpi", "-720"}, "--dpi"},
      {{"--dpi", "720x-720"}, "--dpi"},
      {{"--orientation", "horizontal", "--width", "0"}, "--width"},
      {{"--lpi", "0"}, "--lpi"},
      {{"--lpi", "-75"}, "--lpi"},
      {{"--width", "-21"}, "--width"},
      {{"--dpi", "100000000"}, "--dpi"},
      {{"--view", "v.gif", "--view-lpi", "-3"}, "--view-lpi"},
      {{"--step", "100", "--strips", "30"}, "--lpi"},
      {{"--width", "500", "--height", "500", "--dpi", "2400", "--strips", "3"}, "--compress"},
      // Refusals of no entry.
      {{"--view-lpi", "60"}, ""},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    EXPECT_EQ(RefusedOption(c.args), c.option) << args;
  }
}

}  // namespace
}  // namespace app
