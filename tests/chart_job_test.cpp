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

// A folder that goes once the files are being made leaves nothing to put in place: a commit
// failure of its own kind (which tells the caller that the files there stand as they were),
// naming the file, and nothing left behind.
TEST_F(ChartJobTest, AFolderGoneWhileWritingIsACommitFailure) {
  const fs::path folder = dir_ / "charts";
  fs::create_directories(folder);
  ChartJob job;
  job.parameters = {210000, 290000, 10, 750000, 58, 1000};
  job.chart = {(folder / "c.tiff").string(), "-o"};
  job.preview = OutputTarget{PathOf("p.png"), "--preview"};
  try {
    RunChartJob(job, [&](JobStage stage, int, const JobSummary&) {
      if (stage == JobStage::Checked) fs::remove_all(folder);
    });
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.kind(), FileError::Kind::FolderRemoved) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("Cannot replace file \"" + job.chart.path + "\". ", 0), 0u) << e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a commit failure: " << e.what();
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace chart
