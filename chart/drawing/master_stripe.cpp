#include "drawing/master_stripe.h"

namespace chart {

Raster MakeMasterStripe(const ChartGeometry& g) {
  Raster master(kMasterStripeWidth, 1);
  master.Fill();
  master.brush = Colour::Black;
  // Only whole cycles that end before the last column get a run.
  for (std::int64_t start = 0; start + g.CycleLength < kMasterStripeWidth; start += g.CycleLength)
    master.FillRect({start, 0, start + g.RunLength, 1});
  return master;
}

}  // namespace chart
