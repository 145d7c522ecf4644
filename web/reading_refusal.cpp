/*
 * Turns the photo reader's exceptions, and a distance field's bad text, into the page's
 * two-language JSON refusal. WordsOf sorts an exception by its type; Photo and Reading then pick a
 * kind and Chinese wording from the error's kind and from how its English message starts, quoting
 * numbers NumbersIn pulls from that message. Refusal wraps the result in the page's JSON shape.
 * DistanceRefusal finds the field in kFields and words the refusal from its label, range and
 * advice, placed beside that field's page id.
 */
#include "reading_refusal.h"

#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "reading/reading_errors.h"

namespace web {
namespace {

using chart::PhotoError;
using chart::ReadingError;
using nlohmann::json;

// One text in each of the page's languages, English and Chinese.
struct Words {
  std::string en, zh;
};

// kind is what the page acts on, and is "" where it has nothing to act on.
struct Told {
  std::string kind;
  Words message, hint;
};

// The numbers a message quotes, in order, as it writes them.
std::vector<std::string> NumbersIn(const std::string& text) {
  std::vector<std::string> numbers;
  for (std::size_t at = 0; at < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    // A dot joins a number only when a digit follows it. "Photo is 30000 x 5000 pixels" gives
    // ["30000", "5000"]. A sentence ending "45." gives "45". "0.46" stays whole. A minus sign is
    // never taken, so "-3.5" gives "3.5".
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                 (text[end] == '.' && end + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[end + 1])))))
      ++end;
    numbers.push_back(text.substr(at, end - at));
    at = end;
  }
  return numbers;
}

// The n-th number of the message, or "?" where it holds fewer.
std::string Number(const std::vector<std::string>& numbers, std::size_t n) { return n < numbers.size() ? numbers[n] : "?"; }

// rfind from position 0 can only match at the start, so this is true just when text begins with
// start.
bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

Told Photo(const PhotoError& e) {
  const std::vector<std::string> n = NumbersIn(e.what());
  // The size is the message's first two numbers, with "?" standing in for any the message does not
  // quote.
  const std::string size = Number(n, 0) + " x " + Number(n, 1);
  switch (e.kind()) {
    case PhotoError::Kind::TooLarge:
      return {"TooLarge", {e.what(), "照片为 " + size + " 像素，超过可读的大小（1.2 亿像素，每边 20000 像素）"},
              {"Choose the photo as the camera took it, or scaled down to at most 120 megapixels.",
               "请选择相机拍摄的原图，或缩小到最多 1.2 亿像素。"}};
    case PhotoError::Kind::TooSmall:
      return {"TooSmall", {e.what(), "照片为 " + size + " 像素，太小，容不下测试图"},
              {"Choose the photo at its full size, the chart filling most of it.", "请选择原尺寸的照片，测试图占照片的大部分。"}};
    // Every other photo kind is worded as a damaged or incomplete file.
    default:
      return {"Damaged", {e.what(), "图片文件已损坏或不完整"},
              {"Choose a photo as a phone's camera saves it, JPEG or PNG.", "请选择手机相机保存的照片（JPEG 或 PNG）。"}};
  }
}

const Words kClickCorners{
    "Click the chart's four corners on the photo, or photograph the whole chart again on a darker ground, the "
    "entries as it was made.",
    "请在照片上点击测试图的四个角；或在较暗的背景上重新拍摄整张测试图，并使用制作它时的设置。"};

Told Reading(const ReadingError& e) {
  const std::string what = e.what();
  const std::vector<std::string> n = NumbersIn(what);
  switch (e.kind()) {
    case ReadingError::Kind::ChartNotFound:
      // The Chinese wording follows the English message's opening: "No chart" means nothing was
      // found, and anything else means the chart's marks sit out of place.
      return {"ChartNotFound",
              {what, StartsWith(what, "No chart") ? "照片中找不到测试图" : "测试图的标数和标记不在它的版面应在的位置"},
              kClickCorners};
    case ReadingError::Kind::BadCorners:
      return {"BadCorners",
              {what, StartsWith(what, "A corner") ? "有一个角在照片之外" : "点击的四个角构不成四边形"},
              {"Click the chart's four corners again, each on the photo.", "请在照片上重新点击测试图的四个角。"}};
    case ReadingError::Kind::TooBlurred:
      return {"TooBlurred",
              {what, StartsWith(what, "Too few") ? "显示条纹的栏太少，无法读数：照片太模糊或太暗"
                                                 : "各栏的条纹不像光栅片放在测试图上形成的：照片太模糊，或光栅片没有平贴在测试图上"},
              {"Photograph the chart again in even light, the camera steady and focused on it, the sheet flat on the chart.",
               "请在均匀的光线下重新拍摄：相机拿稳、对准测试图对焦，光栅片平贴在测试图上。"}};
    case ReadingError::Kind::SheetTurned:
      // The angle is the first number the message quotes.
      return {"SheetTurned", {what, "条纹是斜的：光栅片的光栅与测试图的线条成 " + Number(n, 0) + " 度"},
              {"Lay the sheet with its lenses along the chart's lines and photograph it again.",
               "请让光栅片的光栅沿测试图的线条方向放好，再重新拍摄。"}};
    case ReadingError::Kind::OutOfRange:
      // The reading, then the chart's lowest and highest LPI, are taken as the message's first
      // three numbers in that order.
      return {"OutOfRange",
              {what, "读数约 " + Number(n, 0) + " LPI，超出测试图各栏的范围（" + Number(n, 1) + " 至 " + Number(n, 2) + "）"},
              {"Make a chart around the number it gives (that number as its LPI) and read that one.",
               "请以这个读数为 LPI 重新制作测试图，再读那一张。"}};
  }
  // A kind with no case of its own gives its English message in both languages and no hint.
  return {"", {what, what}, {}};
}

// Each distance field as the page labels it, by the key the page sends it under: its id on the
// page, its label, what values it takes and what to give it.
struct Field {
  const char* key;
  const char* id;
  Words label, range, takes;
};
// Keys are those ViewingLpi sends, and ids are the page's input ids the refusal is shown beside.
const Field kFields[] = {
    {"camera", "read-camera-distance", {"Camera distance", "相机距离"},
     {"a distance in centimetres above 0", "大于 0 的距离（厘米）"},
     {"the camera's distance from the chart when the photo was taken, in centimetres, such as 45.",
      "拍照时相机到测试图的距离（厘米），例如 45。"}},
    {"viewing", "read-viewing-distance", {"Viewing distance", "观看距离"},
     {"a distance in centimetres above 0", "大于 0 的距离（厘米）"},
     {"the distance the finished print will be seen from, in centimetres, such as 300.", "成品的观看距离（厘米），例如 300。"}},
    {"thickness", "read-sheet-thickness", {"Sheet thickness", "光栅片厚度"},
     {"a thickness in millimetres above 0", "大于 0 的厚度（毫米）"},
     {"the lens sheet's thickness in millimetres, such as 0.46.", "光栅片的厚度（毫米），例如 0.46。"}},
    {"index", "read-sheet-index", {"Sheet index", "光栅片折射率"},
     {"a refractive index above 1", "大于 1 的折射率"},
     {"the sheet's refractive index: 1.57 for PET or PETG, 1.49 for acrylic.", "光栅片的折射率：PET、PETG 为 1.57，亚克力为 1.49。"}},
};

json Refusal(const std::string& kind, const std::string& entry, const Told& told) {
  return {{"ok", false},
          {"kind", kind},
          {"entry", entry},
          {"en", {{"message", told.message.en}, {"hint", told.hint.en}}},
          {"zh", {{"message", told.message.zh}, {"hint", told.hint.zh}}}};
}

Told WordsOf(const std::exception& e) {
  // Running out of memory, whether as bad_alloc or as ResourceError, gets fixed words and an empty
  // kind.
  if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const chart::ResourceError*>(&e))
    return {"", {chart::ResourceError::kOutOfMemory, "内存不足"},
            {"The browser has not enough free memory to read this photo: choose a smaller one, or close other pages.",
             "浏览器没有足够的内存读这张照片：请选择较小的照片，或关闭其他网页。"}};
  if (const auto* photo = dynamic_cast<const PhotoError*>(&e)) return Photo(*photo);
  if (const auto* reading = dynamic_cast<const ReadingError*>(&e)) return Reading(*reading);
  // Any other exception shows its own text in both languages, with no hint.
  return {"", {e.what(), e.what()}, {}};
}

}  // namespace

json ReadingRefusal(const std::exception& e) {
  const Told told = WordsOf(e);
  // Reader refusals name no entry, so the page shows them apart from any field.
  return Refusal(told.kind, "", told);
}

json DistanceRefusal(const std::string& key, const std::string& text) {
  for (const Field& f : kFields) {
    if (key != f.key) continue;
    // For key "thickness" and text "abc", the message reads "Sheet thickness takes a thickness in
    // millimetres above 0, not 'abc'", beside "read-sheet-thickness".
    return Refusal("", f.id,
                   {"", {f.label.en + " takes " + f.range.en + ", not '" + text + "'", f.label.zh + "应为" + f.range.zh + "，不能是“" + text + "”"},
                    {f.label.en + " takes " + f.takes.en, f.label.zh + "：请输入" + f.takes.zh}});
  }
  // A key not in kFields gives the key itself as the message, with no entry and no hint.
  return Refusal("", "", {"", {key, key}, {}});
}

}  // namespace web
