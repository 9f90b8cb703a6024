#pragma once

#include <cstdint>
#include <string>

namespace tavrilo::cmd {

// A 20-cell usage bar in the colour of how full the quota is.
std::string quotaBar(int64_t used, int64_t limit, bool colour);

}  // namespace tavrilo::cmd
