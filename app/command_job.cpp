// The chart job from the command's options.
#include "command_job.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "parameters/number_text.h"
#include "version.h"

namespace app {
namespace {

// SOURCE_DATE_EPOCH as seconds since 1970 in UTC: a whole number, within the years 0 to 9999 that
// a date of four digits can show.
std::time_t SourceDateEpoch(const std::string& text) {
  constexpr long long kFirst = -62167219200LL, kLast = 253402300799LL;  // 0000-01-01, 9999-12-31 23:59:59
  const std::size_t digits = text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0);
  errno = 0;
  const long long seconds = std::strtoll(text.c_str(), nullptr, 10);
  if (digits != std::string::npos || text == "-" || errno != 0 || seconds < kFirst || seconds > kLast)
    throw CommandError("SOURCE_DATE_EPOCH '" + text + "' is not a whole number of seconds since 1970 within the "
                       "years 0 to 9999",
                       "Set SOURCE_DATE_EPOCH to the seconds since 1970-01-01 00:00 UTC of the chart's day, such as "
                       "1797120000, or unset it.");
  return static_cast<std::time_t>(seconds);
}

// When the chart is made: SOURCE_DATE_EPOCH, where a build sets it for output that repeats byte
// for byte, told as a time in UTC; otherwise now, told in local time.
struct Made {
  std::time_t time;
  bool utc;
};
Made MadeAt() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch) return {SourceDateEpoch(epoch), true};
  return {std::time(nullptr), false};
}

// The day the chart is made, as MadeAt tells it.
std::string Today() {
  const Made made = MadeAt();
  std::tm day{};
  if (made.utc) ::gmtime_r(&made.time, &day);
  else ::localtime_r(&made.time, &day);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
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
    job.made = static_cast<std::int64_t>(MadeAt().time);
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

}  // namespace app
