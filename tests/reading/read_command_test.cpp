// pitchgrid-read as a user runs it: photos from the simulator, the reading and its JSON, the
// LPI at the viewing distance, corners given by hand, and every refusal in two lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "command_job.h"
#include "command_run.h"
#include "job/page_source.h"
#include "photo_simulator.h"
#include "render_options.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The chart every photo here is of: 18 strips from 73.2 to 76.6 LPI.
const std::vector<std::string> kChart = {"--width", "12", "--height", "9", "--dpi", "600", "--lpi", "75", "--step", "0.2"};

// Runs the pitchgrid-read binary on simulated photos of one chart and checks what a user would
// see. PrintOf builds that chart in memory by parsing its options as pitchgrid-render would, and
// the fixture keeps one Print for the whole suite. Photo renders it under a sheet, camera and look
// into a JPEG in the test's folder, Run starts the command there, and tests compare its output
// with the simulator's own traced LPI. ReadRefusal runs each case of kRefusals and checks exit 1,
// empty standard output, the message's start and the exact hint line after it. argv points into
// args' strings, so args must outlive ParseArguments.
sim::Print PrintOf(const std::vector<std::string>& chart_options) {
  std::vector<std::string> args = chart_options;
  args.insert(args.begin(), "pitchgrid-render");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  app::Options o = app::ParseArguments(static_cast<int>(argv.size()), argv.data());
  const chart::ChartPlan plan = app::PlanInMemory(o);
  chart::PageSource source(plan.layout);
  return sim::Print::Of(*source.Rows(), plan.layout.resolution.across, plan.layout.resolution.along);
}

class ReadCommand : public TempFolderTest {
protected:
  // Built once per suite and shared by every test; Photo dereferences it, so it exists only
  // between SetUpTestSuite and TearDownTestSuite.
  static void SetUpTestSuite() { print_ = new sim::Print(PrintOf(kChart)); }
  static void TearDownTestSuite() { delete print_; }

  // The photo of the chart under sheet, taken so, written into the test's folder.
  std::string Photo(const std::string& name, const sim::Sheet& sheet, const sim::Camera& camera = {},
                    const sim::Look& look = {}, std::size_t keep = 0) const {
    std::vector<std::uint8_t> jpeg = sim::TakePhoto(*print_, sheet, camera, look);
    // A nonzero keep cuts the JPEG to that many bytes, as BROKEN does with 30000 to make a damaged
    // file; zero keeps it whole.
    if (keep) jpeg.resize(keep);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed to the command.
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    return (dir_ / name).string();
  }

  Result Run(const std::vector<std::string>& args) const { return RunCommand(dir_, PITCHGRID_READ_PATH, args); }

  // The photo and the chart's options, then more.
  static std::vector<std::string> Args(const std::string& photo, std::vector<std::string> more = {}) {
    // The photo comes first, as the command's positional argument, then the chart's options, then
    // the extra flags.
    std::vector<std::string> args{photo};
    args.insert(args.end(), kChart.begin(), kChart.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Only the LPI changes; thickness 0.5 mm, index 1.53, offset 0.37 and no turn stay as sim::Sheet
  // defaults.
  static sim::Sheet Sheet(double lpi) {
    sim::Sheet s;
    s.lpi = lpi;
    return s;
  }

  static sim::Print* print_;
};

sim::Print* ReadCommand::print_ = nullptr;

TEST_F(ReadCommand, PrintsTheReadingWithItsUncertainty) {
  const sim::Sheet sheet = Sheet(74.93);
  const sim::Camera camera;
  const Result r = Run(Args(Photo("photo.jpg", sheet, camera)));
  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, std::regex("Reading: (7[45]\\.[0-9]+) LPI \u00b1 (0\\.[0-9]+) \\(as seen from the "
                                                    "camera's distance\\)\n")))
      << r.out;
  // The reading is of the LPI as seen from the camera, so it is checked against the simulator's
  // traced visual LPI, not the sheet's 74.93.
  const double truth = sim::TracedLpi(*print_, sheet, camera);
  EXPECT_NEAR(std::stod(m[1]), truth, 0.02);
  // The uncertainty is given to its first digit, the reading to as many decimals.
  EXPECT_EQ(m[1].str().size() - m[1].str().find('.'), m[2].str().size() - m[2].str().find('.'));
  EXPECT_EQ(r.err, "");
}

TEST_F(ReadCommand, JsonGivesTheStripsAndTheLpiAtTheViewingDistance) {
  const Result r = Run(Args(Photo("photo.jpg", Sheet(75.31)), {"--json", "--camera-distance", "45", "--viewing-distance",
                                                               "300", "--sheet-thickness", "0.5", "--sheet-index", "1.57"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  const double lpi = j.at("lpi");
  // The expected value uses the simulator's true sheet (0.5 mm = 0.05 cm, index 1.53) at 45 cm:
  // 75.31 / 1.000726 is about 75.255, whatever index the command is told.
  EXPECT_NEAR(lpi, 75.31 / (1 + 0.05 / (1.53 * 45)), 0.02);
  EXPECT_GT(j.at("uncertainty").get<double>(), 0);
  ASSERT_EQ(j.at("strips").size(), 18u);
  // Strips step by 0.2 from 73.2, so strip 4 is at 74.0 and its frequency is the reading's
  // distance from 74.
  EXPECT_EQ(j.at("strips")[0].at("lpi").get<double>(), 73.2);
  EXPECT_NEAR(j.at("strips")[4].at("frequency").get<double>(), lpi - 74, 0.02);
  double weights = 0;
  for (const auto& s : j.at("strips")) weights += s.at("weight").get<double>();
  // The strips' weights share out the reading, so they sum to 1.
  EXPECT_NEAR(weights, 1, 1e-9);
  // Seen from further away the lenses look finer: L2 = L1 (1 + t / (n D1)) / (1 + t / (n D2)).
  EXPECT_NEAR(j.at("viewing_distance_lpi").get<double>(), lpi * (1 + 0.05 / (1.57 * 45)) / (1 + 0.05 / (1.57 * 300)), 1e-9);
}

TEST_F(ReadCommand, CornersByHandWhereTheGroundIsAsLightAsThePaper) {
  sim::Look light;
  // The ground at 0.86 matches the simulator's paper, leaving no dark border to find the chart by;
  // the camera also stands 10 degrees off.
  light.ground = 0.86;
  sim::Camera camera;
  camera.off_centre_deg = 10;
  const std::string photo = Photo("light.jpg", Sheet(75.11), camera, light);
  const Result lost = Run(Args(photo));
  EXPECT_EQ(lost.status, 1);
  // Only the hint line after the first newline is compared here.
  EXPECT_EQ(lost.err.substr(lost.err.find('\n') + 1),
            "Photograph the whole chart filling most of the photo on a darker ground, with the chart's options as it "
            "was made, or give its corners with --corners.\n");
  std::string corners;
  // Clicked in another order than the page's, as a person might.
  const auto at = sim::PrintCorners(*print_, camera);
  // The order bottom right, top left, bottom left, top right; each point is rounded, since
  // --corners takes whole pixels.
  for (int i : {2, 0, 3, 1})
    corners += (corners.empty() ? "" : ",") + std::to_string(std::lround(at[i].first)) + "," +
               std::to_string(std::lround(at[i].second));
  const Result r = Run(Args(photo, {"--corners", corners, "--json"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NEAR(nlohmann::json::parse(r.out).at("lpi").get<double>(), sim::TracedLpi(*print_, Sheet(75.11), camera), 0.02);
}

// A refusal: exit 1, nothing on standard output, the message (or its start) and the line after it.
struct Refusal {
  const char* name;
  std::vector<std::string> args;  // PHOTO stands for the test's photo, BROKEN for it cut short
  std::string message;
  std::string hint;
  sim::Sheet sheet;
  sim::Look look;
};

// Lets gtest name a failing case by its name field rather than dumping the struct's bytes.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class ReadRefusal : public ReadCommand, public testing::WithParamInterface<Refusal> {};

TEST_P(ReadRefusal, SaysWhyAndWhatToDo) {
  const Refusal& c = GetParam();
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    if (a == "PHOTO") a = Photo("photo.jpg", c.sheet, {}, c.look);
    if (a == "BROKEN") a = Photo("broken.jpg", c.sheet, {}, c.look, 30000);
    // A text file under a .jpg name, so the refusal must come from its content, not its extension.
    if (a == "TEXT") {
      std::ofstream(dir_ / "notes.jpg") << "not a photo\n";
      a = "notes.jpg";
    }
  }
  const Result r = Run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The message must end with a newline; it is checked only as a prefix because some messages go
  // on with measured numbers, while the hint must be exactly one line after it, or nothing.
  const std::size_t newline = r.err.find('\n');
  ASSERT_NE(newline, std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
  EXPECT_EQ(r.err.substr(newline + 1), c.hint.empty() ? "" : c.hint + "\n");
}

std::vector<std::string> Chart(std::vector<std::string> before, std::vector<std::string> after = {}) {
  before.insert(before.end(), kChart.begin(), kChart.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

sim::Sheet TurnedSheet() {
  sim::Sheet s;
  s.lpi = 75.2;
  s.turn_deg = 3;
  return s;
}

sim::Sheet SheetAt(double lpi) {
  sim::Sheet s;
  s.lpi = lpi;
  return s;
}


// Empty sheet and look braces take the defaults; sheet_turned turns a 75.2 LPI sheet by 3 degrees,
// out_of_range reads 77.6 beyond the chart's 76.6, and no_sheet sets LPI 0 so the print is seen
// bare.
const Refusal kRefusals[] = {
    {"no_photo", kChart, "No photo given",
     "Give the photo first: pitchgrid-read PHOTO [the chart's options], as --help shows.", {}, {}},
    {"missing_file", Chart({"nowhere.jpg"}), "Cannot read the photo 'nowhere.jpg': No such file or directory",
     "Give the path of a photo file that can be read.", {}, {}},
    {"not_an_image", Chart({"TEXT"}), "The file is not a JPEG or PNG picture",
     "Give the photo as a JPEG or PNG file, as a phone's camera saves it.", {}, {}},
    {"cut_short", Chart({"BROKEN"}), "The JPEG file is damaged or cut short",
     "Copy the photo from the camera again, or save it again as JPEG or PNG.", {}, {}},
    {"chart_option", {"PHOTO", "--dpi", "abc"}, "'abc' is not a valid integer value",
     "--dpi takes a whole number of dots per inch, such as 1200.", {}, {}},
    {"bad_corners", Chart({"PHOTO"}, {"--corners", "1,2,3"}), "--corners takes eight whole numbers of pixels, not '1,2,3'",
     "--corners takes the chart's four corners in photo pixels, x,y each, in any order, such as "
     "120,80,1900,95,1880,1400,110,1390.",
     {}, {}},
    {"distance_alone", Chart({"PHOTO"}, {"--viewing-distance", "300"}),
     "The LPI at the viewing distance needs the camera's distance, the viewing distance and the sheet's thickness",
     "Give --camera-distance and --viewing-distance in centimetres and --sheet-thickness in millimetres together, "
     "such as --camera-distance 45 --viewing-distance 300 --sheet-thickness 0.46.",
     {}, {}},
    {"sheet_turned", Chart({"PHOTO"}), "The bands slant: the sheet's lenses are turned ",
     "Lay the sheet with its lenses along the chart's lines and photograph it again.", TurnedSheet(), {}},
    {"out_of_range", Chart({"PHOTO"}), "The reading, about 77.",
     "Make a chart around the number it gives (pitchgrid-render --lpi with that number) and read that one.",
     SheetAt(77.6), {}},
    {"no_sheet", Chart({"PHOTO"}), "The strips' bands are not those of a lens sheet on the chart",
     "Photograph the chart again in even light, the camera steady and focused on it, the sheet flat on the chart.",
     SheetAt(0), {}},
};

// Each case's name becomes its test name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Photos, ReadRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
