#pragma once

// A Transport for tests: answers calls from a script of expected calls,
// records every call, and fails the running test on a call it was not told to
// expect or on an expected call that never came.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/client.h"

namespace tavrilo::api {

class FakeTransport final : public Transport {
 public:
  struct RecordedCall {
    std::string name;
    nlohmann::json arguments;
  };

  FakeTransport() = default;
  FakeTransport(const FakeTransport&) = delete;
  FakeTransport& operator=(const FakeTransport&) = delete;

  ~FakeTransport() override {
    for (const auto& e : expected_) ADD_FAILURE() << "expected tool call never made: " << e.name;
  }

  // The next call must be `name`; it gets `answer` (a text, or an error made
  // with Fail(...)).
  FakeTransport& Expect(std::string name, Result<std::string> answer) {
    expected_.push_back({std::move(name), std::nullopt, std::move(answer)});
    return *this;
  }

  // As above, and the call's arguments must equal `arguments`.
  FakeTransport& Expect(std::string name, nlohmann::json arguments, Result<std::string> answer) {
    expected_.push_back({std::move(name), std::move(arguments), std::move(answer)});
    return *this;
  }

  Result<std::string> Call(std::string_view name, const nlohmann::json& arguments) override {
    nlohmann::json args = arguments.is_null() ? nlohmann::json::object() : arguments;
    calls_.push_back({std::string(name), args});
    if (expected_.empty()) {
      ADD_FAILURE() << "unexpected tool call " << name << " " << args.dump();
      return Fail("unexpected tool call " + std::string(name));
    }
    Expected next = std::move(expected_.front());
    expected_.pop_front();
    if (next.name != name) {
      ADD_FAILURE() << "tool call " << name << " " << args.dump() << ", expected " << next.name;
      return Fail("unexpected tool call " + std::string(name));
    }
    if (next.arguments && *next.arguments != args) {
      ADD_FAILURE() << "tool call " << name << " with " << args.dump() << ", expected " << next.arguments->dump();
    }
    return next.answer;
  }

  const std::vector<RecordedCall>& calls() const { return calls_; }

 private:
  struct Expected {
    std::string name;
    std::optional<nlohmann::json> arguments;
    Result<std::string> answer;
  };
  std::deque<Expected> expected_;
  std::vector<RecordedCall> calls_;
};

}  // namespace tavrilo::api
