// A photo that something else decoded (the browser, for the page) comes as RGBA pixels: made grey
// as the JPEG decoder makes a colour photo grey, so both front ends read the same greys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chart {

// pixels RGBA quadruples into as many grey levels: the luma of ITU-R BT.601, alpha ignored.
void GreyOfRgba(const std::uint8_t* rgba, std::size_t pixels, std::uint8_t* grey);

}  // namespace chart
