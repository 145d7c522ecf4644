#include "job/chart_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "parameters/errors.h"
#include "temp_folder.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

class ChartJobTest : public TempFolderTest {};

// A folder that goes after every check has passed, before the files are made: the job's own
// refusal, naming the output, and nothing left behind.
TEST_F(ChartJobTest, AFolderGoneAfterTheChecksIsARefusalOfTheOutput) {
  const fs::path folder = dir_ / "charts";
  fs::create_directories(folder);
  ChartJob job;
  job.parameters = {210000, 290000, 10, 750000, 58, 1000};
  job.chart = {(folder / "c.tiff").string(), "-o"};
  job.preview = JobFile{PathOf("p.png"), "--preview"};
  try {
    RunChartJob(job, [&](JobStage stage, int, const JobSummary&) {
      if (stage == JobStage::Checked) fs::remove_all(folder);
    });
    ADD_FAILURE() << "no error";
  } catch (const JobError& e) {
    EXPECT_EQ(e.kind(), JobError::Kind::CannotCreate);
    EXPECT_EQ(e.output(), JobOutput::Chart);
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + job.chart.path + "\". No such file or directory");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not the job's refusal: " << e.what();
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace chart
