/*
 * Shows the signed-in user's profile. runProfile gets a client through newClient, fetches the
 * profile and prints the name, email, plan and the two quotas. quotaBar draws the AI quota's use
 * as a fixed 20-cell bar coloured by how full it is. A limit of zero or less prints as "ilimitado"
 * instead of a bar.
 */
#include "cmd/profile.h"

#include <algorithm>
#include <cstdint>

#include "api/mcp.h"
#include "cmd/handlers.h"
#include "ui/style.h"
#include "ui/table.h"

namespace tavrilo::cmd {

std::string quotaBar(int64_t used, int64_t limit, bool colour) {
  // A zero limit gives no bar, which also keeps the divisions below away from zero; runProfile
  // reaches here only with a positive limit.
  if (limit == 0) return "";
  constexpr int64_t kCells = 20;
  // Counts come from the service: a negative one draws as empty and a huge
  // one as full, instead of a negative run of cells or an overflow.
  int64_t filled = kCells;
  if (used <= 0) {
    filled = 0;
  } else if (used < limit) {
    // When limit * 20 fits in int64, used * 20 fits as well because used < limit, so the integer
    // math is exact and rounds down: 7 of 10 gives 14 cells. Larger limits go through long double
    // instead.
    filled = limit <= INT64_MAX / kCells
                 ? used * kCells / limit
                 : static_cast<int64_t>(static_cast<long double>(used) * kCells / static_cast<long double>(limit));
  }
  std::string bar = "[";
  for (int64_t i = 0; i < filled; ++i) bar += "█";
  for (int64_t i = filled; i < kCells; ++i) bar += "░";
  bar += "]";
  double ratio = static_cast<double>(used) / static_cast<double>(limit);
  // More than 80% used takes ErrorStyle, more than 50% WarningStyle and the rest SuccessStyle: 9
  // of 10 gives 0.9 and ErrorStyle, while 5 of 10 gives 0.5 and SuccessStyle.
  const ui::Style& style = ratio > 0.8 ? ui::ErrorStyle : ratio > 0.5 ? ui::WarningStyle : ui::SuccessStyle;
  return style.Render(bar, colour);
}

Status runProfile(Context& ctx, const cli::Invocation&) {
  const Io& io = ctx.io;
  auto client = newClient(ctx);
  if (!client) return Fail(client.error());
  auto profile = api::ProfileGet(**client);
  if (!profile) return Fail(profile.error());

  auto label = [&](std::string_view text) { return ui::BoldStyle.Render(text, io.colour); };
  ui::PrintHeader(io, "Perfil Tavrilo");
  ui::PrintDivider(io);
  io.Out("  {}  {}\n", label("Nome:"), profile->Name);
  io.Out("  {}  {}\n", label("Email:"), profile->Email);
  io.Out("  {}  {}\n", label("Plano:"), ui::AccentStyle.Render(profile->Plan.Name, io.colour));
  io.Out("\n");

  const auto& ai = profile->AiQuota;
  if (ai.Limit <= 0) {
    io.Out("  {}  {}\n", label("IA hoje:"), ui::MutedStyle.Render("ilimitado", io.colour));
  } else {
    // Printed with no decimals, so 1 of 3 shows as 33%; a count above the limit can show more than
    // 100%.
    double percent = static_cast<double>(ai.Used) / static_cast<double>(ai.Limit) * 100;
    io.Out("  {}  {}  {}/{} msgs ({:.0f}%)\n", label("IA hoje:"), quotaBar(ai.Used, ai.Limit, io.colour), ai.Used,
           ai.Limit, percent);
  }
  const auto& mcp = profile->McpQuota;
  if (mcp.RequestsPerDay <= 0) {
    io.Out("  {}  {}\n", label("MCP:"), ui::MutedStyle.Render("ilimitado", io.colour));
  } else {
    io.Out("  {}  {} req/dia  ({} escritas/dia)\n", label("MCP:"), mcp.RequestsPerDay, mcp.WritesPerDay);
  }
  io.Out("\n");
  return {};
}

}  // namespace tavrilo::cmd
