/*
 * Turns status and priority keys into display text. Each key is looked up in a fixed table for its
 * text and through style.h for its style. A key found in neither comes back as the bare key in
 * MutedStyle.
 */
#include "ui/status.h"

#include "ui/style.h"

namespace tavrilo::ui {
namespace {

struct Entry {
  std::string_view key;
  std::string_view text;
};

constexpr Entry kStatusBadges[] = {
    {"pending", "○ pending"}, {"in_progress", "◉ in progress"}, {"in_review", "◎ in review"},
    {"done", "✓ done"},       {"overdue", "✗ overdue"},
};

constexpr Entry kStatusLabels[] = {
    {"pending", "PENDING"}, {"in_progress", "IN PROGRESS"}, {"in_review", "IN REVIEW"},
    {"done", "DONE"},       {"overdue", "OVERDUE"},
};

constexpr Entry kPriorityBadges[] = {
    {"critical", "● critical"}, {"high", "▲ high"}, {"medium", "■ medium"}, {"low", "▽ low"},
};

template <size_t N>
std::string lookUp(const Entry (&table)[N], std::string_view key, const Style* style, bool colour) {
  for (const Entry& entry : table) {
    // Both must hold: the key has a table row and a style. An empty key falls through and renders
    // as "", since Render wraps nothing around empty text.
    if (entry.key == key && style != nullptr) return style->Render(entry.text, colour);
  }
  return MutedStyle.Render(key, colour);
}

}  // namespace

std::string StatusBadge(std::string_view status, bool colour) {
  return lookUp(kStatusBadges, status, statusStyles(status), colour);
}

std::string PriorityBadge(std::string_view priority, bool colour) {
  return lookUp(kPriorityBadges, priority, priorityStyles(priority), colour);
}

std::string StatusLabel(std::string_view status, bool colour) {
  return lookUp(kStatusLabels, status, statusStyles(status), colour);
}

}  // namespace tavrilo::ui
