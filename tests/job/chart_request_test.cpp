// The request every front end fills: the job made from it, and the advice chosen for its errors.
#include "job/chart_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "job/chart_plan.h"
#include "job/request_advice.h"

namespace chart {
namespace {

// A request of the default entries with nothing looked at on disk.
ChartRequest InMemory() {
  // Flags the request as not backed by files on disk, which the first case then reads back as
  // job.chart.in_memory; the program version set here goes into the job's creator text.
  ChartRequest r;
  r.in_memory = true;
  r.program_version = "9.0";
  return r;
}

// The request's sides, resolution and outputs come into the job as drawn and written.
TEST(ChartRequest, MakesTheJobAsDrawnAndWritten) {
  // Each case changes the default request through fill and checks the job made from it; check also
  // gets the request, so it can look at what JobOf wrote back to it.
  struct Case {
    const char* name;
    std::function<void(ChartRequest&)> fill;
    std::function<void(const ChartRequest&, const ChartJob&)> check;
  };
  const Case cases[] = {
      {"the default chart to the proposed name", [](ChartRequest&) {},
       [](const ChartRequest& r, const ChartJob& job) {
         // Sheet sides enter the job as the typed entries scaled by 10000, so "21" becomes 210000.
         EXPECT_EQ(job.parameters.PaperWidth, 210000);
         EXPECT_EQ(job.parameters.StripCount, 58);
         // JobOf proposes the chart's name, which appears both in the request and in the job's
         // chart path.
         EXPECT_EQ(r.chart_path, "75i1200d21cm.tiff");
         EXPECT_EQ(job.chart.path, "75i1200d21cm.tiff");
         EXPECT_TRUE(job.write_chart);
         EXPECT_TRUE(job.chart.in_memory);
       }},
      {"lenses across the sheet: the sides turned, HxV split the other way",
       [](ChartRequest& r) {
         // Turned, the typed sides trade places: width "30" becomes PaperHeight 300000 and the
         // default height becomes PaperWidth 290000.
         r.orientation = Orientation::Horizontal;
         r.texts.width = "30";
         // With the lenses turned, the first DPI of HxV becomes along_dpi and the second becomes
         // Dpi, the reverse of the default order.
         r.texts.dpi = "2880x1440";
       },
       [](const ChartRequest&, const ChartJob& job) {
         EXPECT_EQ(job.parameters.PaperWidth, 290000);
         EXPECT_EQ(job.parameters.PaperHeight, 300000);
         // The default strip count is 58 for 29 cm, so 30 cm across gives 60.
         EXPECT_EQ(job.parameters.StripCount, 60);  // from the sheet's width, the chart's height
         EXPECT_EQ(job.parameters.Dpi, 1440);
         EXPECT_EQ(job.along_dpi, 2880);
         // The typed entries stay as given; only the parameters are turned.
         EXPECT_EQ(job.texts.width, "30");  // the entries as given
       }},
      {"a DPI of one number in the window", [](ChartRequest& r) { r.resolution_per_axis = false; },
       [](const ChartRequest&, const ChartJob& job) { EXPECT_EQ(job.along_dpi, 0); }},
      {"a PDF alone writes no TIFF", [](ChartRequest& r) { r.pdf = "c.pdf"; },
       [](const ChartRequest&, const ChartJob& job) {
         // Asking for a PDF turns off the TIFF.
         EXPECT_FALSE(job.write_chart);
         ASSERT_TRUE(job.pdf);
         // The creator is "Pitchgrid" followed by the program version set in InMemory.
         EXPECT_EQ(job.creator, "Pitchgrid 9.0");
       }},
      {"the lens view's form and LPI",
       [](ChartRequest& r) {
         r.view = "view";
         r.view_form = LensViewForm::Frames;
         r.view_lpi = "60.5";
       },
       [](const ChartRequest&, const ChartJob& job) {
         EXPECT_EQ(job.view_form, LensViewForm::Frames);
         // The LPI text "60.5" is parsed as a long double.
         EXPECT_EQ(job.view_lpi, 60.5L);
       }},
      {"the caption in the chart's language, else English",
       [](ChartRequest& r) {
         r.caption = true;
         r.language = ChartLanguage::Chinese;
       },
       [](const ChartRequest&, const ChartJob& job) {
         ASSERT_TRUE(job.caption);
         EXPECT_EQ(job.caption->language, ChartLanguage::Chinese);
         // The caption's language and the job's language both follow the request.
         EXPECT_EQ(job.language, ChartLanguage::Chinese);
       }},
      {"taller strips fitted whole to the page",
       [](ChartRequest& r) {
         // strip_height "1" is scaled like the sides, to 10000; a 20.5 sheet then holds 20 whole
         // strips, and the strip count text is rewritten to "20".
         r.strip_height = "1";
         r.texts.height = "20.5";
       },
       [](const ChartRequest&, const ChartJob& job) {
         EXPECT_EQ(job.strip_height, 10000);
         EXPECT_EQ(job.parameters.StripCount, 20);
         EXPECT_EQ(job.texts.strips, "20");
       }},
  };
  // Each case starts from a new default request, so no fill carries over into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartRequest r = InMemory();
    c.fill(r);
    const ChartJob job = JobOf(r);
    c.check(r, job);
  }
  // DerivedStripCount gives the strip count that the defaults imply, as text.
  EXPECT_EQ(DerivedStripCount(InMemory()), "58");
}

// Each error is shown beside the field whose value caused it, with the kind of advice that field
// needs: the sheet's sides as the user gives them, whichever way the lenses run.
TEST(ChartRequest, AdviceNamesTheFieldToChange) {
  // field and advice are what AdviceFor must pick for the exception that the filled request
  // raises.
  struct Case {
    const char* name;
    std::function<void(ChartRequest&)> fill;
    RequestField field;
    Advice advice;
  };
  // Captured by reference in the turned cases, so their lambdas call this one.
  const auto horizontal = [](ChartRequest& r) { r.orientation = Orientation::Horizontal; };
  // The turned cases show that a fault in the chart's width or strip count is put on whichever
  // typed side carries it: height when turned for a width of 0, width when turned for the strip
  // count.
  const Case cases[] = {
      {"a width that is no number", [](ChartRequest& r) { r.texts.width = "2l"; }, RequestField::Width,
       Advice::TakesNumber},
      {"a height not whole gives no strip count", [](ChartRequest& r) { r.texts.height = "29.5"; },
       RequestField::Height, Advice::StripsFromHeight},
      {"turned: the strip count from the sheet's width",
       [&](ChartRequest& r) { horizontal(r); r.texts.width = "29.5"; }, RequestField::Width,
       Advice::StripsFromHeight},
      {"a strip count typed", [](ChartRequest& r) { r.strips = "5 8"; }, RequestField::Strips, Advice::TakesNumber},
      {"an LPI too large", [](ChartRequest& r) { r.texts.lpi = "1e999"; }, RequestField::Lpi, Advice::TooLarge},
      {"a width of 0", [](ChartRequest& r) { r.texts.width = std::string("0"); }, RequestField::Width, Advice::NotZero},
      {"turned, a chart width of 0 is the sheet's height", [&](ChartRequest& r) { horizontal(r); r.texts.height = std::string("0"); },
       RequestField::Height, Advice::NotZero},
      {"an LPI of 0", [](ChartRequest& r) { r.texts.lpi = std::string("0"); }, RequestField::Lpi, Advice::NotZero},
      {"strips below LPI 0", [](ChartRequest& r) { r.strips = "30"; r.texts.step = "100"; }, RequestField::Lpi,
       Advice::ByKind},
      {"a strip height out of range", [](ChartRequest& r) { r.strip_height = std::string("7"); }, RequestField::StripHeight,
       Advice::ByKind},
      {"HxV without its second DPI", [](ChartRequest& r) { r.texts.dpi = "2880x"; }, RequestField::Dpi,
       Advice::TakesNumber},
      {"HxV with a DPI of 0", [](ChartRequest& r) { r.texts.dpi = "2880x0"; }, RequestField::Dpi, Advice::ByKind},
      {"a page without columns", [](ChartRequest& r) { r.texts.width = "0.001"; }, RequestField::Width,
       Advice::ByKind},
      {"a file uncompressed TIFF cannot hold",
       [](ChartRequest& r) { r.texts = {"500", "500", "2400", "75", "58", "0.1"}; r.strips = "3"; },
       RequestField::Compression, Advice::ByKind},
      {"a lens view's LPI of no lens view", [](ChartRequest& r) { r.view_lpi = "60"; }, RequestField::None,
       Advice::ByKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartRequest r = InMemory();
    c.fill(r);
    // Every case must throw somewhere in JobOf or PlanChart; reaching ADD_FAILURE means the bad
    // entry was accepted.
    try {
      (void)PlanChart(JobOf(r));
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      // AdviceFor is given the request as well as the exception, because which field the error
      // belongs to depends on the orientation.
      const ErrorAdvice advice = AdviceFor(e, r);
      EXPECT_EQ(advice.field, c.field) << e.what();
      EXPECT_EQ(advice.advice, c.advice) << e.what();
    }
  }
}

}  // namespace
}  // namespace chart
