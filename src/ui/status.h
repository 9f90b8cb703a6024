#pragma once

#include <string>
#include <string_view>

namespace tavrilo::ui {

// Badges and labels for the service's status and priority keys. Keys match
// exactly (case-sensitive); any other key comes back as itself in MutedStyle.
// `colour` is the caller's Io::colour.
std::string StatusBadge(std::string_view status, bool colour);
std::string PriorityBadge(std::string_view priority, bool colour);
// The kanban column label: the key in capitals, as wide as the key.
std::string StatusLabel(std::string_view status, bool colour);

}  // namespace tavrilo::ui
