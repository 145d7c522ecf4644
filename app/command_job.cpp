// The chart job from the command's options.
#include "command_job.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "parameters/chart_date.h"
#include "parameters/number_text.h"
#include "version.h"

namespace app {
namespace {

// The day the chart is made, as its files carry it (SOURCE_DATE_EPOCH's, in UTC, where set).
std::string Today() {
  const chart::ChartDate date = chart::DateOfChart();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &date.time);
  return text;
}

// Whether a lens view's name says a picture it is written as: .png or .gif, in any case.
bool PictureName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png" || end == ".gif";
}

// The caption: the settings a print shop needs to know the sheet again.
chart::CaptionFacts Caption(const Options& o, const chart::ChartParameters& p, const chart::Resolution& dpi,
                            std::int64_t strip_height) {
  return {chart::ResolutionText(dpi, o.orientation), p.CentreLpi, p.LpiStep, strip_height, o.texts.width,
          o.texts.height, o.orientation, Today(), PITCHGRID_VERSION};
}

}  // namespace

std::string ProposedName(const Options& o, const chart::Resolution& dpi) {
  return chart::ProposedFileName(o.texts.lpi, dpi, o.orientation, o.texts.width);
}

chart::ChartJob JobOf(Options& o) {
  using chart::OutputKind;
  if (o.view_lpi && !o.view)
    throw CommandError("--view-lpi is the lens of --view", "Give --view FILE.png as well, or leave out --view-lpi.");
  if (o.preview_grey && !o.preview)
    throw CommandError("--preview-grey is a form of --preview", "Give --preview FILE.png as well, or leave out --preview-grey.");
  if (o.view && *o.view != chart::kStandardOutput && !PictureName(*o.view))
    throw CommandError("--view writes a PNG or GIF picture, not '" + *o.view + "'",
                       "Give --view a name that ends in .png (the views in rows) or .gif (an animation).");
  const std::int64_t strip_height = StripHeightOf(o);
  chart::ChartJob job;
  job.strip_height = strip_height;
  job.parameters = ReadEntries(o);
  const chart::ChartParameters& p = job.parameters;
  job.view_lpi = o.view_lpi ? chart::ReadEntry(chart::Entry::ViewLpi, [&] { return chart::ParseDecimal(*o.view_lpi); })
                            : chart::Divide(p.CentreLpi, 10000);
  job.texts = o.texts;
  job.texts.strips = o.drawn.strips;
  job.orientation = o.orientation;
  job.compression = o.compression;
  job.along_dpi = o.along_dpi;
  o.chart_path = o.output ? *o.output : ProposedName(o, chart::ResolutionOf(job));
  job.chart = {o.chart_path, OptionOf(OutputKind::Chart)};
  // With --pdf alone, the PDF is the chart's one file.
  job.write_chart = o.output || !o.pdf;
  if (o.pdf) {
    job.pdf = chart::OutputTarget{*o.pdf, OptionOf(OutputKind::Pdf)};
    job.creator = "Pitchgrid " PITCHGRID_VERSION;
  }
  if (o.preview) job.preview = chart::OutputTarget{*o.preview, OptionOf(OutputKind::Preview)};
  if (o.view) job.view = chart::OutputTarget{*o.view, OptionOf(OutputKind::View)};
  if (o.report) job.report = chart::OutputTarget{*o.report, OptionOf(OutputKind::Report)};
  if (o.chart_language) job.language = *o.chart_language;
  if (o.caption) job.caption = Caption(o, p, chart::ResolutionOf(job), strip_height);
  // The caption was English before its language could be chosen: it stays so unless chosen.
  if (o.caption && o.chart_language) job.caption->language = *o.chart_language;
  job.label_every_strip = o.label_every_strip;
  job.preview_grey = o.preview_grey;
  return job;
}

chart::ChartPlan PlanInMemory(Options& o) {
  chart::ChartJob job = JobOf(o);
  job.chart = {o.chart_path, OptionOf(chart::OutputKind::Chart), true, true};
  job.compression = chart::Compression::None;  // the same layout; a chart kept nowhere is never compressed
  job.preview.reset();
  job.view.reset();
  job.report.reset();
  return chart::PlanChart(job);
}

}  // namespace app
