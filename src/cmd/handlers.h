/*
 * Declares the command handlers that the command tree binds to its leaves. Each one has the
 * HandlerFn shape: it takes the shared Context and the parsed Invocation and returns a Status.
 * Execute turns a failed Status into the single red-cross error line and exit code 1. A handler
 * whose command is not built yet answers with NotYetAvailable.
 */
#pragma once

#include "cmd/context.h"

// The command handlers, one family per file.
namespace tavrilo::cmd {

Status runAI(Context& ctx, const cli::Invocation& inv);

Status runAuthLogin(Context& ctx, const cli::Invocation& inv);
Status runAuthLogout(Context& ctx, const cli::Invocation& inv);
Status runAuthStatus(Context& ctx, const cli::Invocation& inv);
Status runProfile(Context& ctx, const cli::Invocation& inv);

Status runBoardList(Context& ctx, const cli::Invocation& inv);
Status runBoardSprint(Context& ctx, const cli::Invocation& inv);
Status runBoardSprintClose(Context& ctx, const cli::Invocation& inv);
Status runBacklogList(Context& ctx, const cli::Invocation& inv);
Status runBacklogPromote(Context& ctx, const cli::Invocation& inv);
Status runBacklogMove(Context& ctx, const cli::Invocation& inv);

// The task leaves; get, update and archive are registered with exactly one argument and search
// with at least one.
Status runTasksList(Context& ctx, const cli::Invocation& inv);
Status runTasksGet(Context& ctx, const cli::Invocation& inv);
Status runTasksCreate(Context& ctx, const cli::Invocation& inv);
Status runTasksUpdate(Context& ctx, const cli::Invocation& inv);
Status runTasksArchive(Context& ctx, const cli::Invocation& inv);
Status runTasksSearch(Context& ctx, const cli::Invocation& inv);

Status runUpdateSelf(Context& ctx, const cli::Invocation& inv);

}  // namespace tavrilo::cmd
