#pragma once

// Runs commands the way main does, but on string streams, with a signed-in
// credentials file in a temporary APPDATA and every tool call answered by a
// FakeTransport the test scripts.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/fake_transport.h"
#include "cmd/context.h"
#include "cmd/root.h"
#include "config/config.h"

namespace tavrilo::testing {

class HandlerHarness {
 public:
  struct Run {
    int code;
    std::string out, err;
  };

  HandlerHarness() {
    char tmpl[] = "/tmp/tavrilo-handler-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ctx.env = Env::FromMap({{"APPDATA", dir_}});
    EXPECT_TRUE(config::Save(ctx.env, {"tvr_test", "http://127.0.0.1:9"}));
    ctx.new_client = [this](const config::Config&) -> std::unique_ptr<api::Transport> {
      return std::make_unique<Forward>(fake);
    };
  }
  ~HandlerHarness() { std::filesystem::remove_all(dir_); }
  HandlerHarness(const HandlerHarness&) = delete;
  HandlerHarness& operator=(const HandlerHarness&) = delete;

  // `stdin_text` answers prompts; `stdin_tty` says whether it counts as a
  // terminal.
  Run Tavrilo(std::vector<std::string> args, std::string stdin_text = "", bool stdin_tty = false,
              bool colour = false) {
    StringReader in(std::move(stdin_text));
    StringWriter out, err;
    ctx.io = Io{.in = &in, .out = &out, .err = &err, .stdin_tty = stdin_tty, .colour = colour};
    int code = cmd::Execute(ctx, std::move(args));
    ctx.io = Io{};
    return {code, out.str(), err.str()};
  }

  api::FakeTransport fake;
  cmd::Context ctx;

 private:
  // The factory hands out owned clients; this one answers from the fake.
  class Forward final : public api::Transport {
   public:
    explicit Forward(api::FakeTransport& fake) : fake_(fake) {}
    Result<std::string> Call(std::string_view name, const nlohmann::json& arguments) override {
      return fake_.Call(name, arguments);
    }

   private:
    api::FakeTransport& fake_;
  };

  std::string dir_;
};

}  // namespace tavrilo::testing
