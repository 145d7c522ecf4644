// libFuzzer target: the entry texts and the knobs of a job (fuzz/entry_lines.h) through the whole
// engine, as Create, Save and a chart job use them. The oracle: every file the job writes holds the
// page, read back by its own library (fuzz/read_back.h): each pixel of the chart file (every
// compression), of the PDF and of the preview, the lens view's panels and frames, and the report
// parsed back as the tree it was written from; the page drawn from its layout and from the job's
// plan is the one drawn from the entries, and its turn the pixel-by-pixel one.
//
// Errors the engine raises for bad entries (its own error types, and std::bad_alloc where memory
// is capped) are expected outcomes; any other exception escapes and libFuzzer reports it, as it
// does a crash, a hang or a sanitizer report, and a broken check aborts. Pages and previews above
// a few megapixels, and DPIs whose text would be hundreds of pixels high, are skipped: they only
// cost time, and their size checks have tests of their own. The files, pictures and the report
// are made on pages of a quarter megapixel at most, so that many inputs still run a second, by the
// chart job's own phases (plan, draw, write) into memory sinks, and read back.
#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "drawing/chart_layout.h"
#include "drawing/page_rows.h"
#include "drawing/raster.h"
#include "drawing/renderer.h"
#include "files/chart_file.h"
#include "files/compressed_file.h"
#include "files/pdf_file.h"
#include "files/gif_file.h"
#include "files/png_file.h"
#include "files/sink.h"
#include "files/turned_rows.h"
#include "job/chart_job.h"
#include "job/chart_plan.h"
#include "job/chart_report.h"
#include "job/chart_run.h"
#include "job/job_sinks.h"
#include "job/page_source.h"
#include "measurement/strip_measure.h"
#include "parameters/chart_parameters.h"
#include "parameters/number_text.h"
#include "pictures/lens_view.h"
#include "pictures/preview.h"
#include "tagwright.h"

#include "entry_lines.h"
#include "fuzz_outcome.h"
#include "read_back.h"

namespace {

using fuzz::EntryLines;
using fuzz::Expected;
using fuzz::Knobs;
using fuzz::MemoryFile;
using fuzz::Refusal;
using fuzz::Require;
using fuzz::SameRow;
using fuzz::WithinWidth;

constexpr std::int64_t kLargestPixels = 4'000'000;
constexpr std::int64_t kLargestOutputPixels = kLargestPixels / 16;  // pages whose files are made
constexpr std::int32_t kLargestDpi = 2400;  // labels of 320 pixels at most
// A report lists every strip, those below the page too: a thousand make half a megabyte of text.
constexpr std::int32_t kLargestReportStrips = 512;
constexpr std::int32_t kHeaderBytes = tagwright::HeaderBytes(tagwright::kBilevel);

bool Small(std::int64_t width, std::int64_t height, std::int64_t largest = kLargestPixels) {
  if (width > largest || height > largest) return false;
  return width <= 0 || height <= 0 || width * height <= largest;
}

// The header Save writes before the rows, into memory.
void Header(const chart::Raster& page, std::int32_t dpi) {
  std::stringbuf stream;
  const std::int64_t resolution = static_cast<std::int64_t>(dpi) * tagwright::kResolutionDenominator;
  std::int32_t offset = 0;
  Require(Expected([&] {
            offset = stif0(stream, tagwright::kBilevel, static_cast<std::uint32_t>(page.Width()),
                           static_cast<std::uint32_t>(page.Height()), resolution, resolution);
          }),
          "stif0 failed on a memory stream");
  Require(offset == kHeaderBytes, "stif0 did not return the header's length");
  Require(stream.str().size() == static_cast<std::size_t>(kHeaderBytes), "stif0 did not write the header's length");
}

// The lens view's sheet written alone, read back by libpng.
void GreyPng(const chart::GreyImage& picture) {
  if (!Expected([&] { chart::CheckPngSize("view.png", picture.width, picture.height); })) return;
  MemoryFile file;
  Require(Expected([&] {
            chart::DescriptorSink sink(file.Descriptor());
            chart::WriteGreyPng(sink, "view.png", picture); }),
          "WriteGreyPng refused a picture it checked");
  Require(fuzz::ReadPng(file, picture.width, picture.height) == picture.pixels, "a pixel of the grey PNG is not the picture's");
}

// The lens view's animation written alone, read back by giflib.
void Gif(const std::vector<chart::GreyImage>& views) {
  if (views.empty() ||
      !Expected([&] { chart::CheckGifSize("view.gif", views.front().width, views.front().height); }))
    return;
  MemoryFile file;
  Require(Expected([&] {
            chart::DescriptorSink sink(file.Descriptor());
            chart::WriteLensViewGif(sink, "view.gif", views); }),
          "WriteLensViewGif refused views it checked");
  fuzz::RequireGif(file.Bytes(), views);
}

// ---------------------------------------------------------------------------------------------
// The page turned, and the files of a job
// ---------------------------------------------------------------------------------------------

// The page a quarter turn clockwise, pixel by pixel: what was its left edge is the top.
chart::Raster QuarterTurn(const chart::Raster& page) {
  chart::Raster turned(page.Height(), page.Width());
  for (std::int64_t y = 0; y < turned.Height(); ++y)
    for (std::int64_t x = 0; x < turned.Width(); ++x) turned.SetPixel(x, y, page.Pixel(y, page.Height() - 1 - x));
  return turned;
}

// Every row of rows is the picture's: read once as Row, then from the top again, as a writer may,
// as the file's inverted rows. The turned rows' bits past the width are white.
void RequireRows(chart::PageRows& rows, const chart::Raster& picture, bool white_past_width) {
  Require(rows.Width() == picture.Width() && rows.Height() == picture.Height() &&
              rows.RowBytes() == picture.RowBytes(),
          "the rows do not have the picture's size");
  const std::size_t last = picture.RowBytes() - 1;
  for (std::int64_t y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* row = rows.Row(y);
    Require(SameRow(row, picture, y, false), "a row's pixel is not the picture's");
    Require(!white_past_width || (row[last] | WithinWidth(picture.Width(), last)) == 0xff,
            "a turned row is not white past its width");
  }
  std::vector<std::uint8_t> file_row(picture.RowBytes());
  for (std::int64_t y = 0; y < rows.Height(); ++y) {
    rows.MakeFileRow(y, file_row.data());
    Require(SameRow(file_row.data(), picture, y, true), "a file row's pixel is not the picture's, inverted");
  }
}

// The turn against the pixel-by-pixel one, its bands made sixteen, one and three at a time.
void Turn(const chart::Raster& page, const chart::Raster& turned) {
  chart::UprightRows upright(page);
  if (page.Width() > 0 && page.Height() > 0) RequireRows(upright, page, false);
  const std::size_t band_bytes = sizeof(std::uint64_t) * 64 * static_cast<std::size_t>((page.Height() + 63) / 64);
  for (const std::size_t bytes : {chart::TurnedRows::kBandBytes, std::size_t{1}, 3 * band_bytes}) {
    chart::TurnedRows rows(page, bytes);
    if (turned.Width() > 0 && turned.Height() > 0) RequireRows(rows, turned, true);
  }
}

// The job's own phases with every output kept in memory: the plan, the page drawn from it, each
// output written into its sink and read back. The chart goes out by each method asked for (every
// one without a method named); the PDF, the preview, the lens view and the report with the first.
void JobPhases(const EntryLines& in, const chart::ChartParameters& p, const chart::Raster& page,
               const chart::Raster& picture, bool horizontal) {
  const Knobs& k = in.knobs;
  std::optional<chart::Compression> asked;
  if (k.compression && !Expected([&] { asked = chart::ParseCompression(*k.compression); })) return;
  chart::ChartJob job;
  job.texts = in.texts;
  job.parameters = p;
  job.orientation = horizontal ? chart::Orientation::Horizontal : chart::Orientation::Vertical;
  job.chart = {"chart.tiff", "-o", true};
  // Pictures are made only where they have pixels and stay small: at a DPI below 40 they outgrow
  // the page; a page under 1/40 inch gives none, which the plan refuses.
  chart::PreviewSize preview_size;
  const bool preview =
      Expected([&] { preview_size = chart::PreviewSizeFor(page.Width(), page.Height(), {p.Dpi, p.Dpi}); }) &&
      preview_size.width > 0 && preview_size.height > 0 && Small(preview_size.width, preview_size.height);
  chart::LensViewSize view_size;
  const bool view = page.Width() > 0 && page.Height() > 0 &&
                    chart::kLensViewAngles * page.Width() * page.Height() <= kLargestPixels && Expected([&] {
                      job.view_lpi = k.view_lpi ? chart::ParseDecimal(*k.view_lpi) : chart::Divide(p.CentreLpi, 10000);
                      view_size = chart::CheckLensView(page.Width(), page.Height(), {p.Dpi, p.Dpi}, job.view_lpi);
                    }) && view_size.width > 0 && view_size.height > 0 && Small(view_size.width, view_size.height);
  const bool frames = k.form && *k.form == "frames";
  const bool pdf = Expected([&] { chart::CheckPdfChart(picture.Width(), picture.Height(), {p.Dpi, p.Dpi}, job.orientation); });
  const std::uint16_t tags[] = {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW, COMPRESSION_PACKBITS,
                                COMPRESSION_CCITTFAX4};
  bool first = true;
  for (const chart::Compression method : {chart::Compression::None, chart::Compression::Deflate,
                                          chart::Compression::Lzw, chart::Compression::PackBits,
                                          chart::Compression::G4}) {
    if (asked && *asked != method) continue;
    job.compression = method;
    job.pdf.reset(), job.preview.reset(), job.view.reset(), job.report.reset();
    if (first) {
      if (pdf) job.pdf = chart::OutputTarget{"chart.pdf", "--pdf", true};
      if (preview) job.preview = chart::OutputTarget{"preview.png", "--preview", true};
      if (view) job.view = chart::OutputTarget{frames ? "view.gif" : "view.png", "--view", true};
      job.view_form = frames ? chart::LensViewForm::Frames : chart::LensViewForm::Sheet;
      if (p.StripCount <= kLargestReportStrips) job.report = chart::OutputTarget{"report.json", "--report", true};
    }
    first = false;
    std::unique_ptr<chart::ChartRun> run;
    if (!Expected([&] { run = std::make_unique<chart::ChartRun>(job); })) continue;
    const chart::ChartPlan& plan = run->Plan();
    Require(run->Summary().file_width == (horizontal ? page.Height() : page.Width()) &&
                run->Summary().file_height == (horizontal ? page.Width() : page.Height()),
            "the plan tells another file size");
    run->Open();
    chart::Raster drawn;
    if (!Expected([&] { drawn = chart::DrawChart(plan); })) continue;
    Require(drawn.Width() == page.Width() && drawn.Height() == page.Height(), "the plan draws another size");
    for (std::int64_t y = 0; y < page.Height(); ++y)
      Require(SameRow(drawn.Row(y), page, y, false), "the plan draws another page");
    run->ReadFrom(drawn);
    const auto failed = Refusal([&] { run->Write(); });
    // Only memory may run short once the plan has passed: everything else is refused before.
    Require(!failed || *failed == chart::ResourceError::kOutOfMemory || *failed == std::bad_alloc().what(),
            "the job refused to write what it planned");
    if (failed) continue;

    const std::string chart_bytes = run->Memory(chart::OutputKind::Chart)->Bytes();
    if (method == chart::Compression::None)
      Require(chart_bytes.size() == kHeaderBytes + picture.RowBytes() * static_cast<std::size_t>(picture.Height()),
              "the chart file is not the header and the rows");
    fuzz::RequireTiff(MemoryFile(chart_bytes), picture, p.Dpi, tags[static_cast<int>(method)]);
    if (const chart::MemorySink* document = run->Memory(chart::OutputKind::Pdf))
      fuzz::RequirePdf(document->Bytes(), picture);
    if (const chart::MemorySink* preview = run->Memory(chart::OutputKind::Preview)) {
      // The preview shows the file as written: for lenses across the sheet, turned with it.
      chart::UprightRows rows(page);
      chart::Raster expected = chart::MakePreview(rows, {p.Dpi, p.Dpi});
      if (horizontal) expected = QuarterTurn(expected);
      const std::vector<std::uint8_t> grey = fuzz::ReadPng(MemoryFile(preview->Bytes()), expected.Width(), expected.Height());
      for (std::int64_t y = 0; y < expected.Height(); ++y)
        for (std::int64_t x = 0; x < expected.Width(); ++x)
          Require(grey[y * expected.Width() + x] == (expected.Pixel(x, y) == chart::Colour::Black ? 0 : 255),
                  "a pixel of the preview PNG is not the preview's");
    }
    if (const chart::MemorySink* lens = run->Memory(chart::OutputKind::View)) {
      const std::string bytes = lens->Bytes();
      if (frames) Require(bytes.rfind("GIF89a", 0) == 0, "the animated lens view is not a GIF");
      else fuzz::ReadPng(MemoryFile(bytes), plan.lens->width, plan.lens->height);
    }
    if (const chart::MemorySink* report = run->Memory(chart::OutputKind::Report)) {
      nlohmann::json tree;
      try {
        tree = nlohmann::json::parse(report->Bytes());
      } catch (const nlohmann::json::parse_error&) {
        Require(false, "the job's report does not parse");
      }
      Require(tree["strips"].size() == static_cast<std::size_t>(std::max(p.StripCount, 0)),
              "the job's report does not list every strip");
    }
  }
}

// The lens view: its check, its picture, its layout on the chart's layout and the annotated
// pictures agree, and the pictures come back whole from their files.
void LensView(const chart::ChartLayout& layout, const chart::Raster& page, chart::Extended view_lpi, int views,
              chart::LensViewForm form) {
  const chart::Resolution& dpi = layout.resolution;
  chart::LensViewSize size;
  const auto checked = Refusal([&] { size = chart::CheckLensView(page.Width(), page.Height(), dpi, view_lpi, views); });
  chart::LensViewLayout lens;
  const auto laid = Refusal([&] { lens = chart::LayOutLensView(layout, view_lpi, form, views); });
  if (checked) Require(laid == checked, "the lens view's layout refuses other than its check");
  else if (laid) Require(laid->find("would be too large to make") != std::string::npos,
                         "the lens view's layout refuses what its check takes");
  // Each view costs a pass over the page's sampled rows; the pictures are kept to a few megabytes.
  if (checked || !Small(size.width, size.height) ||
      static_cast<std::int64_t>(views) * page.Width() * page.Height() > kLargestPixels)
    return;

  chart::GreyImage raw;
  chart::UprightRows rows(page);
  Require(Expected([&] { raw = chart::MakeLensView(rows, dpi, view_lpi, views); }),
          "MakeLensView refused a view its check takes");
  // A view without columns (a sliver of paper) keeps its rows in the size; the picture is empty.
  Require(raw.width == size.width && raw.height == (size.width > 0 ? size.height : 0) &&
              raw.pixels.size() == static_cast<std::size_t>(raw.width * raw.height),
          "the lens view does not have its checked size");
  if (laid || lens.Bytes() > static_cast<std::uint64_t>(kLargestPixels)) return;

  std::vector<chart::GreyImage> pictures;
  Require(Expected([&] { pictures = chart::MakeLensViewPictures(rows, lens); }),
          "MakeLensViewPictures refused its own layout");
  Require(pictures.size() == static_cast<std::size_t>(lens.pictures), "not as many lens pictures as laid out");
  const bool sheet = form == chart::LensViewForm::Sheet;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const chart::GreyImage& picture = pictures[i];
    Require(picture.width == lens.width && picture.height == lens.height &&
                picture.pixels.size() == static_cast<std::size_t>(lens.width * lens.height),
            "a lens picture does not have its laid-out size");
    // Every panel holds its view's pixels as MakeLensView made them.
    for (int a = sheet ? 0 : static_cast<int>(i); a < (sheet ? views : static_cast<int>(i) + 1); ++a) {
      const chart::Rect& panel = lens.panels[sheet ? static_cast<std::size_t>(a) : 0];
      Require(panel.x1 >= 0 && panel.y1 >= 0 && panel.x2 <= picture.width && panel.y2 <= picture.height &&
                  panel.x2 - panel.x1 == size.view_width && panel.y2 - panel.y1 == size.height,
              "a lens panel is not a view's size inside its picture");
      for (std::int64_t r = 0; r < size.height; ++r) {
        const std::uint8_t* from = raw.pixels.data() + r * raw.width + a * (size.view_width + chart::kLensViewGap);
        const std::uint8_t* to = picture.pixels.data() + (panel.y1 + r) * picture.width + panel.x1;
        Require(std::equal(from, from + size.view_width, to), "a lens panel does not hold its view");
      }
    }
  }
  if (pictures.empty()) return;
  if (sheet) GreyPng(pictures.front());
  else Gif(pictures);
}

// Whether the text is UTF-8 that the report can carry as it is.
bool Utf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// The report parses back as the tree it was written from; entry texts that are not UTF-8 come
// back with U+FFFD in them.
void Report(const chart::ChartFieldTexts& texts, const chart::ChartParameters& p, const chart::ChartLayout& layout,
            const chart::Raster& page, bool horizontal) {
  chart::ChartMeasure measure;
  chart::UprightRows rows(page);
  if (!Expected([&] { measure = chart::MeasureStrips(rows, layout); })) return;
  Require(measure.strips.size() <= static_cast<std::size_t>(std::max(p.StripCount, 0)),
          "more strips measured than the chart has");
  const chart::ReportFacts facts{texts, p, layout, measure,
                                 horizontal ? chart::Orientation::Horizontal : chart::Orientation::Vertical,
                                 horizontal ? page.Height() : page.Width(), horizontal ? page.Width() : page.Height(), {}};
  const nlohmann::json tree = chart::ChartReportTree(facts);
  const std::string text = chart::ReportText(tree);
  Require(text == chart::ChartReport(facts), "the report is not the text of its tree");
  Require(!text.empty() && text.back() == '\n', "the report does not end in a new line");
  nlohmann::json back;
  try {
    back = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error&) {
    Require(false, "the report does not parse");
  }
  Require(back.is_object() && back.size() == tree.size(), "the report parses back with other members");
  for (const auto& [key, value] : tree.items()) {
    Require(back.contains(key), "a member of the report does not parse back");
    if (key != "entries") {
      Require(back[key] == value, "a member of the report parses back as another value");
      continue;
    }
    for (const auto& [name, entry] : value.items())
      Require(!Utf8(entry.get<std::string>()) || back[key][name] == entry, "an entry text does not parse back");
  }
}

// What a chart job makes of the drawn page, all in memory: the page drawn again from its layout,
// the turn, the chart files, the preview, the lens view and the report.
void Job(const EntryLines& in, const chart::ChartParameters& p, const chart::Raster& page) {
  chart::ChartLayout layout;
  Require(Expected([&] { layout = chart::LayOutChart(p); }), "the chart drew but does not lay out");
  chart::Raster again;
  Require(Expected([&] { chart::DrawTestChart(layout, again); }), "the chart drew but not from its layout");
  Require(again.Width() == page.Width() && again.Height() == page.Height(), "the layout draws another size");
  for (std::int64_t y = 0; y < page.Height(); ++y)
    Require(SameRow(again.Row(y), page, y, false), "the layout draws another page");

  const Knobs& k = in.knobs;
  bool horizontal = false;
  if (k.orientation) {
    chart::Orientation orientation = chart::Orientation::Vertical;
    if (!Expected([&] { orientation = chart::ParseOrientation(*k.orientation); })) return;
    horizontal = orientation == chart::Orientation::Horizontal;
  }
  const chart::Raster turned = QuarterTurn(page);
  Turn(page, turned);
  JobPhases(in, p, page, horizontal ? turned : page, horizontal);

  // A page with a side of 0 or less is drawn empty while the layout keeps the side computed: no
  // job gets so far with it, the chart file refusing it first.
  chart::Extended view_lpi = 0;
  int views = chart::kLensViewAngles;
  if (page.Width() > 0 && page.Height() > 0 && Expected([&] {
        view_lpi = k.view_lpi ? chart::ParseDecimal(*k.view_lpi) : chart::Divide(p.CentreLpi, 10000);
        if (k.views) views = chart::ParseInteger(*k.views);
      }))
    LensView(layout, page, view_lpi, views,
             k.form && *k.form == "frames" ? chart::LensViewForm::Frames : chart::LensViewForm::Sheet);
  if (p.StripCount <= kLargestReportStrips) Report(in.texts, p, layout, page, horizontal);
}

void Chart(const EntryLines& in) {
  const chart::ChartFieldTexts& texts = in.texts;
  chart::ChartParameters p;
  if (!Expected([&] { p = chart::ReadChartParameters(texts); })) return;
  chart::ChartGeometry g;
  if (!Expected([&] { g = chart::ComputeChartGeometry(p); })) return;
  // The lens view is refused or sized before any page is drawn, whatever the page's size.
  Expected([&] {
    const chart::Extended view_lpi =
        in.knobs.view_lpi ? chart::ParseDecimal(*in.knobs.view_lpi) : chart::Divide(p.CentreLpi, 10000);
    chart::CheckLensView(g.PageWidth, g.PageHeight, {p.Dpi, p.Dpi}, view_lpi,
                         in.knobs.views ? chart::ParseInteger(*in.knobs.views) : chart::kLensViewAngles);
  });
  if (!Small(g.PageWidth, g.PageHeight) || p.Dpi > kLargestDpi || p.Dpi < -kLargestDpi) return;

  chart::Raster page;
  const bool drawn = Expected([&] {
    chart::DrawTestChart(p.Dpi, p.StripCount, page, p.PaperWidth, p.PaperHeight, p.CentreLpi, p.LpiStep);
  });
  // A chart stopped part-way is never left looking whole; a finished one has the computed size.
  if (!drawn) {
    Require(page.Width() == 0 && page.Height() == 0, "a failed chart left a page behind");
    return;
  }
  Require(page.Width() == std::max<std::int64_t>(g.PageWidth, 0) &&
              page.Height() == std::max<std::int64_t>(g.PageHeight, 0),
          "the page does not have the computed size");

  chart::PreviewSize size;
  if (Expected([&] { size = chart::PreviewSizeFor(page.Width(), page.Height(), {p.Dpi, p.Dpi}); }) &&
      Small(size.width, size.height)) {
    chart::Raster preview;
    chart::UprightRows rows(page);
    if (Expected([&] { preview = chart::MakePreview(rows, {p.Dpi, p.Dpi}); }))
      Require(preview.Width() == size.width && preview.Height() == size.height,
              "the preview does not have the computed size");
  }
  Header(page, p.Dpi);

  if (Small(page.Width(), page.Height(), kLargestOutputPixels)) Job(in, p, page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Chart(fuzz::SplitEntryLines({reinterpret_cast<const char*>(data), size}));
  return 0;
}
