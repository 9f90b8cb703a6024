// Windows opener: PowerShell's Start-Process, with the URL passed through the
// environment so characters such as "&" never meet a command line parser.
#include <windows.h>

#include <string>
#include <vector>

#include "browser/open.h"

namespace tavrilo::browser {

Status Open(const std::string& url, const Env&) {
  // The child's environment is ours plus _TAVRILO_URL; the added entry wins.
  std::wstring block;
  LPWCH current = GetEnvironmentStringsW();
  for (LPWCH p = current; *p != L'\0'; p += wcslen(p) + 1) {
    std::wstring entry(p);
    if (_wcsnicmp(entry.c_str(), L"_TAVRILO_URL=", 13) == 0) continue;
    block += entry;
    block.push_back(L'\0');
  }
  FreeEnvironmentStringsW(current);
  int len = MultiByteToWideChar(CP_UTF8, 0, url.c_str(), -1, nullptr, 0);
  std::wstring wurl(static_cast<size_t>(len > 0 ? len - 1 : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, url.c_str(), -1, wurl.data(), len);
  block += L"_TAVRILO_URL=" + wurl;
  block.push_back(L'\0');
  block.push_back(L'\0');

  std::wstring cmdline =
      L"powershell -NoProfile -NonInteractive -Command \"Start-Process \\\"$env:_TAVRILO_URL\\\"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmdline.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                      block.data(), nullptr, &si, &pi)) {
    return Fail("exec: \"powershell\": executable file not found in %PATH%");
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

}  // namespace tavrilo::browser
