/*
 * Turns an exception from the engine into the refusal the page shows, as JSON of the form {"ok":
 * false, "entry", "en": {"message", "hint"}, "zh": {"message", "hint"}}. PageRefusal asks
 * AdviceFor which field the failure concerns and what advice applies, and maps that field to the
 * page's entry id. WordsOf then picks a wording function by the exception's type. Each wording
 * function fills a Told: a message and a hint, each in English and Chinese. DownloadRefusal and
 * PdfDownloadRefusal word size limits directly, in mebibytes. No state is kept between calls.
 */
#include "page_refusal.h"

#include <new>
#include <string>

#include "job/chart_job.h"
#include "job/request_advice.h"
#include "core/errors.h"

namespace web {
namespace {

using nlohmann::json;

// A text in each of the page's languages.
struct Words {
  // The same text in the page's two languages; where a case gives no hint, both are left empty.
  std::string en, zh;
};

// What went wrong (message) and what to do about it (hint).
struct Told {
  Words message, hint;
};

// Each entry as the page labels it.
Words Label(const std::string& entry) {
  if (entry == "width") return {"Width", "宽"};
  if (entry == "height") return {"Height", "高"};
  if (entry == "step") return {"Step", "幅度"};
  if (entry == "strips") return {"Strips", "栏数"};
  if (entry == "strip-height") return {"Strip height", "栏高"};
  if (entry == "view-lpi") return {"Lens sheet LPI", "光栅视图的光栅线数"};
  if (entry == "compression") return {"Compression", "压缩"};
  // Any entry not named above, including "lpi", an empty entry or an unknown one, is labelled LPI;
  // only "dpi" is labelled DPI.
  return {entry == "dpi" ? "DPI" : "LPI", entry == "dpi" ? "DPI" : "LPI"};
}

// The page's id of the entry a field of the request is typed in.
std::string EntryId(chart::RequestField field) {
  switch (field) {
    case chart::RequestField::Width: return "width";
    case chart::RequestField::Height: return "height";
    case chart::RequestField::Dpi: return "dpi";
    case chart::RequestField::Lpi: return "lpi";
    case chart::RequestField::Strips: return "strips";
    case chart::RequestField::Step: return "step";
    case chart::RequestField::StripHeight: return "strip-height";
    case chart::RequestField::ViewLpi: return "view-lpi";
    case chart::RequestField::Compression: return "compression";
    // None names no entry, so the refusal that uses this id points at no field.
    case chart::RequestField::None: break;
  }
  return "";
}

// The entry the chart's width comes from: for lenses across the sheet, the sheet's height.
std::string WidthId(const chart::ChartRequest& r) { return chart::Horizontal(r) ? "height" : "width"; }

// The text a conversion error quotes, as its message gives it: 'text' is not a valid ... value.
std::string Quoted(const std::string& message) {
  // rfind finds the last "' is not", so a quoted text that itself contains that phrase is still
  // cut at the true end.
  const std::size_t end = message.rfind("' is not");
  // This drops the leading quote and keeps what lies between the quotes. For "'abc' is not a valid
  // number", end is 4 and substr(1, 3) gives abc. A message of one character, or one without the
  // phrase, is returned whole.
  return message.size() > 1 && end != std::string::npos ? message.substr(1, end - 1) : message;
}

Told Conversion(const chart::ConversionError& e, const std::string& entry, chart::Advice advice) {
  const std::string text = Quoted(e.what());
  // Only the Chinese message depends on this: if the error text mentions "integer", it says 整数,
  // and otherwise 数值.
  const bool integer = std::string(e.what()).find("integer") != std::string::npos;
  const Words message{e.what(), "“" + text + "”不是有效的" + (integer ? "整数" : "数值")};
  if (entry == "width") return {message, {"Width takes the paper width in centimetres, such as 21.", "宽：请输入纸张宽度（厘米），例如 21。"}};
  // This comes before the general height hint so that, when the strip count is derived from the
  // height, the hint explains why the height must be whole.
  if (entry == "height" && advice == chart::Advice::StripsFromHeight)
    return {message,
            {"The strip count follows the height, two strips per whole centimetre: give a whole height, or type the "
             "strip count.",
             "栏数按高度计算，每整厘米两栏：请输入整厘米的高度，或直接输入栏数。"}};
  if (entry == "height") return {message, {"Height takes the paper height in centimetres, such as 29.", "高：请输入纸张高度（厘米），例如 29。"}};
  if (entry == "dpi")
    return {message,
            {"DPI takes a whole number of dots per inch, such as 720, or the horizontal and vertical ones joined by x, "
             "such as 2880x1440.",
             "DPI：请输入每英寸点数（整数），例如 720；或用 x 连接水平和垂直两个分辨率，例如 2880x1440。"}};
  if (entry == "lpi") return {message, {"LPI takes the centre LPI, such as 75 or 60.5.", "LPI：请输入中心线数，例如 75 或 60.5。"}};
  if (entry == "strips") return {message, {"Strips takes a whole number of strips, such as 58.", "栏数：请输入整数，例如 58。"}};
  if (entry == "step")
    return {message, {"Step takes the LPI difference between neighbouring strips, such as 0.1.", "幅度：请输入相邻两栏的线数差，例如 0.1。"}};
  // Any entry not matched above, which is view-lpi among the page's fields, gets the lens-sheet
  // hint.
  return {message, {"Lens sheet LPI takes the LPI of the lens sheet to show, such as 75.", "光栅视图的光栅线数：请输入要显示的光栅片线数，例如 75。"}};
}

Told Math(const chart::MathError& e, const std::string& entry, chart::Advice advice) {
  const Words label = Label(entry);
  // The Chinese message starts as overflow; only DivisionByZero and InvalidOperation replace it,
  // so any other kind reads as overflow.
  Words message{e.what(), "浮点数溢出"};
  if (e.kind() == chart::MathError::Kind::DivisionByZero) message.zh = "浮点数除以零";
  if (e.kind() == chart::MathError::Kind::InvalidOperation) message.zh = "无效的浮点运算";
  // The advice is checked in order: TooLarge, then NotZero for entries other than DPI, then
  // NotZero for DPI. Anything else falls through to the strip-LPI hint at the end.
  if (advice == chart::Advice::TooLarge)
    return {message, {label.en + " is too large: values must stay below about 9.2 x 10^14.",
                      label.zh + "太大：数值须小于约 9.2 x 10^14。"}};
  if (advice == chart::Advice::NotZero && entry != "dpi")
    return {message, {label.en + " must not be 0 (the centre LPI is held to 0.1, so an LPI below 0.05 is 0).",
                      label.zh + "不能为 0（中心线数精确到 0.1，低于 0.05 即为 0）。"}};
  if (advice == chart::Advice::NotZero)
    return {message, {"DPI must not be 0: give the printer's resolution, such as 720.", "DPI 不能为 0：请输入打印机的分辨率，例如 720。"}};
  return {message, {"LPI, Step and Strips reach strip LPIs too large to work with.", "LPI、幅度和栏数使测试条的线数大到无法计算。"}};
}

// The hint shared by file errors that have no more specific wording.
const Words kSmallerChart{"Lower the DPI or the paper size.", "请降低 DPI 或纸张尺寸。"};

Told File(const chart::FileError& e) {
  using Kind = chart::FileError::Kind;
  switch (e.kind()) {
    case Kind::NoPixels:
      return {{e.what(), "测试图没有像素（宽或高为 0）：没有可保存的内容"},
              {"Width, Height and DPI give a page without pixels: the paper must be at least a pixel wide and high at "
               "a DPI above 0.",
               "宽、高和 DPI 得出的页面没有像素：纸张须至少一个像素宽、一个像素高，DPI 须大于 0。"}};
    case Kind::TiffTooLarge:
      return {{e.what(), "测试图太大，不压缩的 TIFF 文件容纳不下"},
              {"Choose the compression deflate, or lower the DPI or the paper size.", "请选择 deflate 压缩，或降低 DPI 或纸张尺寸。"}};
    case Kind::PdfTooLarge:
      return {{e.what(), "测试图太大，PDF 页面容纳不下：有一边超过 200 英寸（508 厘米）"},
              {"Lower the DPI or the paper size: PDF readers take pages of at most 200 inches a side.",
               "请降低 DPI 或纸张尺寸：PDF 阅读器接受的页面每边最多 200 英寸。"}};
    // Every FileError kind other than the three above gets the generic too-large wording.
    default: return {{e.what(), "测试图太大，TIFF 或 PNG 文件容纳不下"}, kSmallerChart};
  }
}

Told Chart(const chart::ChartError& e, const chart::ChartRequest& r) {
  using Kind = chart::ChartError::Kind;
  // When lenses run across the sheet, the chart's width comes from the paper height, so these
  // hints say "Height" rather than "Width".
  const Words width = Label(WidthId(r));
  switch (e.kind()) {
    case Kind::NoLinePattern:
      return {{e.what(), "纸张宽度和中心线数无法形成线条图案"},
              {width.en + " and LPI must both be positive, and the width in centimetres times the LPI below 100000.",
               width.zh + "和 LPI 都须大于 0，且宽度（厘米）乘以 LPI 须小于 100000。"}};
    case Kind::PatternTooCoarse:
      return {{e.what(), "纸张宽度和中心线数形成的线条图案太粗，无法绘制"},
              {width.en + " times LPI is too small for a line pattern: give a larger paper or LPI.",
               width.zh + "乘以 LPI 太小，无法形成线条图案：请加大纸张或 LPI。"}};
    case Kind::TextTooLarge:
      return {{e.what(), "在这个 DPI 下测试图的文字太大，字体引擎无法绘制"},
              {"Lower the DPI: the chart text is a tenth of the DPI in points.", "请降低 DPI：测试图文字的磅值是 DPI 的十分之一。"}};
    case Kind::StripLpi:
      return {{e.what(), "有测试条的线数会小于或等于 0"},
              {"LPI, Step and Strips reach a strip LPI of 0 or below: lower the step or the strips, or raise the LPI.",
               "LPI、幅度和栏数使某一栏的线数小于或等于 0：请减小幅度或栏数，或提高 LPI。"}};
    case Kind::ViewLpi:
      return {{e.what(), "光栅视图的光栅线数不可用"},
              {"Lens sheet LPI must be positive, its lenses at least a pixel wide at the chart's DPI and no wider than "
               "the page.",
               "光栅视图的光栅线数须大于 0，每个透镜在测试图的 DPI 下至少一个像素宽，且不宽于页面。"}};
    case Kind::ViewTooLarge:
      return {{e.what(), "光栅视图太大，无法生成"},
              {"Give a smaller paper: the lens view shows it at 40 pixels per inch.", "请用较小的纸张：光栅视图按每英寸 40 像素显示。"}};
    case Kind::StripHeight:
      return {{e.what(), "栏高须大于 0 且不超过 5 厘米"}, {"Give the strip height in centimetres, 0.2 to 5.", "请输入栏高（厘米），0.2 至 5。"}};
    case Kind::BadDpi: return {{e.what(), "DPI 须大于 0"}, {"Give the printer's resolution, such as 720.", "请输入打印机的分辨率，例如 720。"}};
    // Other chart errors have no Chinese wording of their own, so the English text is appended
    // after a Chinese prefix, and the hint is left empty.
    default: return {{e.what(), "无法生成测试图：" + std::string(e.what())}, {}};
  }
}

Told Job(const chart::JobError& e) {
  using Kind = chart::JobError::Kind;
  // Only EmptyPicture is worded as too small; every other JobError kind is worded as a picture too
  // large.
  if (e.kind() == Kind::EmptyPicture)
    return {{e.what(), "纸张太小，预览或光栅视图没有像素"},
            {"Give a paper of at least 1/40 inch each way.", "纸张每边须至少 1/40 英寸。"}};
  return {{e.what(), "预览或光栅视图太大，无法生成"},
          {"Give a smaller paper: the preview and the lens view show it at 40 pixels per inch.",
           "请用较小的纸张：预览和光栅视图按每英寸 40 像素显示。"}};
}

// The request's own refusals of an entry.
Told Request(const chart::RequestError& e, const chart::ChartRequest& r) {
  using Kind = chart::RequestError::Kind;
  if (e.kind() == Kind::StripHeight) {
    // If no strip height was typed, the quoted text is empty.
    const std::string text = r.strip_height.value_or("");
    return {{"Strip height takes a height from 0.2 to 5 cm, not '" + text + "'", "栏高须在 0.2 至 5 厘米之间，不能是“" + text + "”"},
            {"Give the strip height in centimetres, such as 1 for lenses of 10 to 30 LPI.",
             "请输入栏高（厘米），例如 10 至 30 LPI 的光栅用 1。"}};
  }
  if (e.kind() == Kind::NotAResolution || e.kind() == Kind::ResolutionNotPositive) {
    const Words hint{"DPI takes a whole number of dots per inch, such as 720, or the horizontal and vertical ones "
                     "joined by x, such as 2880x1440.",
                     "DPI：请输入每英寸点数（整数），例如 720；或用 x 连接水平和垂直两个分辨率，例如 2880x1440。"};
    // The Chinese message quotes the DPI text exactly as typed, followed by the reason that fits
    // the kind.
    const std::string zh = "“" + r.texts.dpi + "”不是有效的分辨率：" +
                           (e.kind() == Kind::NotAResolution ? "请用一个 x 连接两个 DPI" : "两个 DPI 都须大于 0");
    return {{e.what(), zh}, hint};
  }
  // Other RequestError kinds repeat the English message in both languages and give no hint.
  return {{e.what(), e.what()}, {}};
}

Told WordsOf(const std::exception& e, const std::string& entry, chart::Advice advice, const chart::ChartRequest& r) {
  // The first cast that matches decides the wording, so memory failures are checked first and
  // given the out-of-memory wording, whatever advice applies.
  if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const chart::ResourceError*>(&e))
    return {{chart::ResourceError::kOutOfMemory, "内存不足"},
            {"The browser has not enough free memory for a chart of this size: lower the DPI or the paper size.",
             "浏览器没有足够的内存生成这么大的测试图：请降低 DPI 或纸张尺寸。"}};
  if (const auto* request = dynamic_cast<const chart::RequestError*>(&e)) return Request(*request, r);
  if (const auto* conversion = dynamic_cast<const chart::ConversionError*>(&e)) return Conversion(*conversion, entry, advice);
  if (const auto* math = dynamic_cast<const chart::MathError*>(&e)) return Math(*math, entry, advice);
  if (const auto* file = dynamic_cast<const chart::FileError*>(&e)) return File(*file);
  if (const auto* chart = dynamic_cast<const chart::ChartError*>(&e)) return Chart(*chart, r);
  if (const auto* job = dynamic_cast<const chart::JobError*>(&e)) return Job(*job);
  // An exception of any other type is shown by its what() text in both languages, with no hint.
  return {{e.what(), e.what()}, {}};
}

// Builds the page's refusal object; an empty entry leaves no field marked.
json Refusal(const std::string& entry, const Told& told) {
  return {{"ok", false},
          {"entry", entry},
          {"en", {{"message", told.message.en}, {"hint", told.hint.en}}},
          {"zh", {{"message", told.message.zh}, {"hint", told.hint.zh}}}};
}

// Rounds up to whole mebibytes: 1 byte gives "1 MiB", 1048576 bytes give "1 MiB", and 1048577
// bytes give "2 MiB".
std::string Mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

// AdviceFor supplies both the field to mark and the advice that selects the hint.
json PageRefusal(const std::exception& e, const chart::ChartRequest& r) {
  const chart::ErrorAdvice advice = chart::AdviceFor(e, r);
  // A failed allocation points at no entry, even if the advice names a field.
  const std::string entry = dynamic_cast<const std::bad_alloc*>(&e) ? "" : EntryId(advice.field);
  return Refusal(entry, WordsOf(e, entry, advice.advice, r));
}

// Marks the compression entry, since its first hint is to choose deflate.
json DownloadRefusal(std::uint64_t bytes, std::uint64_t limit) {
  const std::string size = Mebibytes(bytes), most = Mebibytes(limit);
  return Refusal("compression",
                 {{"This chart (" + size + ") is larger than this browser can save as one download (" + most + " at most)",
                   "测试图（" + size + "）超过这个浏览器单个下载文件的上限（最多 " + most + "）"},
                  {"Choose the compression deflate, which makes it a small fraction of that; or use a browser that "
                   "saves into a file as it goes (Chromium, Chrome, Edge); or lower the DPI or the paper size.",
                   "请选择 deflate 压缩，文件会小得多；或使用能边生成边写入文件的浏览器（Chromium、Chrome、Edge）；"
                   "或降低 DPI 或纸张尺寸。"}});
}

// Marks no entry: the hint offers no compression choice for the PDF, only another browser or a
// smaller chart.
json PdfDownloadRefusal(std::uint64_t limit) {
  const std::string most = Mebibytes(limit);
  return Refusal("", {{"The chart's PDF grows past " + most + ", the most this browser can save as one download",
                       "测试图的 PDF 超过 " + most + "，即这个浏览器单个下载文件的上限"},
                      {"Use a browser that saves into a file as it goes (Chromium, Chrome, Edge), or lower the DPI or "
                       "the paper size.",
                       "请使用能边生成边写入文件的浏览器（Chromium、Chrome、Edge），或降低 DPI 或纸张尺寸。"}});
}

}  // namespace web
