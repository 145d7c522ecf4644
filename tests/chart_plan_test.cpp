// What the plan refuses and counts before anything is drawn, against what the job then holds.
#include "job/chart_plan.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "job/page_source.h"
#include "parameters/errors.h"
#include "temp_folder.h"

namespace chart {
namespace {

class ChartPlanTest : public TempFolderTest {
protected:
  ChartJob JobOf(const ChartParameters& p) {
    ChartJob job;
    job.parameters = p;
    job.chart = {PathOf("c.tiff"), "-o"};
    return job;
  }
};

// A picture of the paper at 40 pixels per inch that would have no pixels, either way, is refused
// as the output that asked for it, before the page is drawn.
TEST_F(ChartPlanTest, PicturesWithoutPixelsEitherWayAreRefused) {
  const std::string preview = "The preview would have no pixels: the paper is smaller than one preview pixel (1/40 inch)";
  const std::string view = "The lens view would have no pixels: the paper is smaller than one picture pixel (1/40 inch)";
  const struct {
    const char* name;
    std::int64_t width, height;  // micrometres
    OutputKind output;
    const std::string& message;
  } cases[] = {
      {"a preview without columns", 500, 20000, OutputKind::Preview, preview},
      {"a preview without rows", 20000, 500, OutputKind::Preview, preview},
      {"a lens view without columns", 500, 20000, OutputKind::View, view},
      {"a lens view without rows", 20000, 500, OutputKind::View, view},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChartJob job = JobOf({c.width, c.height, 300, 750000, 58, 1000});
    if (c.output == OutputKind::Preview) job.preview = OutputTarget{PathOf("p.png"), "--preview"};
    else job.view = OutputTarget{PathOf("v.png"), "--view"}, job.view_lpi = 75;
    try {
      PlanChart(job);
      ADD_FAILURE() << "planned";
    } catch (const JobError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.kind(), JobError::Kind::EmptyPicture);
      EXPECT_EQ(e.output(), c.output);
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The heap a source of page rows holds once it has made rows: what mallinfo2 counts in use.
std::uint64_t HeapInUse() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The bytes the plan counts for painting the page in bands hold what painting them holds, upright
// and turned: a tall narrow page, whose turned bands of columns are the larger.
TEST_F(ChartPlanTest, TheBandsCountedHoldWhatPaintingThemHolds) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer's allocator keeps no count mallinfo2 reads";
  const ChartPlan plan = PlanChart(JobOf({20000, 840000, 2400, 750000, 168, 1000}));
  const std::int64_t width = plan.layout.geometry.PageWidth, height = plan.layout.geometry.PageHeight;
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "upright");
    ::malloc_trim(0);
    const std::uint64_t before = HeapInUse();
    PageSource source(plan.layout);
    std::unique_ptr<PageRows> rows = turned ? source.Turned() : source.Rows();
    for (std::int64_t y = 0; y < rows->Height(); y += std::max<std::int64_t>(1, rows->Height() / 7)) rows->Row(y);
    const std::uint64_t held = HeapInUse() - before;
    const std::uint64_t counted = PageSource::BandBytes(width, height, turned);
    EXPECT_LE(held, counted + (std::uint64_t{256} << 10)) << "held " << held << ", counted " << counted;
    EXPECT_GE(held, counted / 2) << "held " << held << ", counted " << counted;
  }
}

// Under an address-space limit that leaves room for the band and half the lens view, the plan
// refuses the lens view: its pictures count beside the band.
TEST_F(ChartPlanTest, ALensViewThatDoesNotFitBesideTheBandIsRefused) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer maps more than any limit set here";
  ChartJob job = JobOf({1500000, 1500000, 10, 750000, 58, 1000});
  job.view = OutputTarget{PathOf("v.png"), "--view"};
  job.view_lpi = 1;
  const ChartPlan plan = PlanChart(job);  // without a limit: it fits
  const std::uint64_t band = PageSource::BandBytes(plan.layout.geometry.PageWidth, plan.layout.geometry.PageHeight, false);
  const std::uint64_t view = plan.lens->Bytes();
  ASSERT_GT(view, std::uint64_t{32} << 20);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The lowest limit under which the band and half the view fit, found by halving; then a
    // quarter of the view more.
    const auto fits_under = [](rlim_t limit, std::uint64_t bytes) {
      const rlimit l{limit, RLIM_INFINITY};
      ::setrlimit(RLIMIT_AS, &l);
      try {
        CheckRasterFits(0, 0, bytes);
        return true;
      } catch (const ResourceError&) {
        return false;
      }
    };
    rlim_t low = 0, high = rlim_t{64} << 30;
    while (high - low > (rlim_t{1} << 20)) {
      const rlim_t middle = low + (high - low) / 2;
      (fits_under(middle, band + view / 2) ? high : low) = middle;
    }
    const rlim_t limit = high + view / 4;
    if (!fits_under(limit, band) || fits_under(limit, band + view)) ::_exit(4);
    try {
      PlanChart(job);
    } catch (const JobError& e) {
      ::_exit(e.kind() == JobError::Kind::PictureDoesNotFit && e.output() == OutputKind::View ? 0 : 3);
    } catch (...) {
      ::_exit(5);
    }
    ::_exit(2);  // planned
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: planned; 3: another refusal; 4: no such limit; 5: another error";
}

}  // namespace
}  // namespace chart
