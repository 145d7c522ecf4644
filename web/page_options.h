// The command's options from the arguments the page sends for its entries, read as the command's
// own main reads them: Create and Read a photo plan their chart from the same.
#pragma once

#include <string>
#include <vector>

#include "render_options.h"

namespace web {

// Throws what the command's parser throws.
app::Options OptionsOf(const std::vector<std::string>& arguments);

}  // namespace web
