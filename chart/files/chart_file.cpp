#include "files/chart_file.h"

#include "files/atomic_file.h"
#include "files/chart_file_pieces.h"
#include "parameters/extended.h"
#include "parameters/number_text.h"

namespace chart {

std::string ProposedFileName(std::string_view lpi_text, const Resolution& dpi, Orientation orientation,
                             std::string_view width_text) {
  const std::string turned = orientation == Orientation::Horizontal ? "-horizontal" : "";
  return IntegerText(Round(ParseDecimal(lpi_text))) + "i" + ResolutionText(dpi, orientation) + "d" +
         std::string(width_text) + "cm" + turned + ".tiff";
}

void WriteChart(Sink& sink, PageRows& rows, const Resolution& dpi, Orientation orientation,
                const FileProgress& progress) {
  WriteChart(sink, rows, CheckChartFile(rows.Width(), rows.Height(), dpi, orientation), progress);
}

void WriteChart(Sink& sink, PageRows& rows, const ChartFileSize& checked, const FileProgress& progress) {
  ChartFilePieces pieces(rows, checked, progress);
  for (std::span<const std::uint8_t> piece = pieces.Next(); !piece.empty(); piece = pieces.Next())
    sink.Write(piece.data(), piece.size());
}

void WriteChartFile(const std::string& path, const Raster& page, const Resolution& dpi,
                    const FileProgress& progress) {
  const ChartFileSize checked = CheckChartFile(page.Width(), page.Height(), dpi, Orientation::Vertical);
  AtomicFile file(path);
  UprightRows rows(page);
  WriteChart(file, rows, checked, progress);
  file.Commit();
}

}  // namespace chart
