#pragma once

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "base/io.h"

namespace tavrilo::ui {

inline constexpr std::chrono::milliseconds kSpinnerInterval{80};

// A one-line spinner redrawn from its own thread. It draws only when stdout is
// a terminal; otherwise Start and Stop write nothing at all.
class Spinner {
 public:
  Spinner(const Io& io, std::string_view message, std::chrono::milliseconds interval = kSpinnerInterval);
  ~Spinner();  // stops, so every exit path gives the cursor back
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;

  // Hides the cursor, draws the first frame and starts turning.
  void Start();
  // Blanks the line, shows the cursor and waits for the thread: no frame is
  // drawn after it returns. Safe to call more than once.
  void Stop();

 private:
  void run();
  std::string frameLine(size_t frame) const;

  Writer& out_;
  bool draw_;
  bool colour_;
  std::string suffix_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool active_ = false;
  std::thread thread_;
};

// "✓  message" or "✗  message" (mark styled, message not) and a newline.
std::string SpinnerResultLine(std::string_view message, bool ok, bool colour);

// Runs `work` on the calling thread behind a spinner, writes the result line
// and returns the work's result unchanged. The error itself is not printed:
// the caller passes it up to whoever reports errors.
template <class Work>
  requires requires(std::invoke_result_t<Work&> result) {
    { result.has_value() } -> std::convertible_to<bool>;
  }
std::invoke_result_t<Work&> WithSpinner(const Io& io, std::string_view message, Work&& work) {
  auto result = [&] {
    Spinner spinner(io, message);
    spinner.Start();
    return std::invoke(work);  // the spinner stops before the result line
  }();
  io.out->Write(SpinnerResultLine(message, result.has_value(), io.colour));
  return result;
}

}  // namespace tavrilo::ui
