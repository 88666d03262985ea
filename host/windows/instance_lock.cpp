// The single-instance lock: a named mutex in the session's namespace, held
// until the process ends (the system closes the handle then). Its name is
// in upper case: Windows' file names are not case-sensitive, so TYPESABER.EXE
// and typesaber.exe are one program, but the names of mutexes are.
#include "host/windows/parts.h"

namespace win {
namespace {

std::wstring UpperCase(const std::wstring& s) {
  if (s.empty()) return s;
  std::wstring up(s.size(), L'\0');
  const int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, s.data(), static_cast<int>(s.size()), up.data(),
                             static_cast<int>(up.size()));
  return n == static_cast<int>(s.size()) ? up : s;
}

}  // namespace

host::LockOutcome AcquireMutex(const std::string& name) {
  const std::wstring full = L"Local\\" + UpperCase(Widen(name));
  const HANDLE m = CreateMutexW(nullptr, FALSE, full.c_str());
  const DWORD err = GetLastError();
  if (m != nullptr) {
    if (err == ERROR_ALREADY_EXISTS) {
      CloseHandle(m);
      return {host::LockResult::HeldByOther, {}};
    }
    return {host::LockResult::Acquired, {}};  // kept open for the life of the process
  }
  // The name exists but is not ours to open (another user's, or an object
  // whose security denies us), or is taken by something that is no mutex.
  std::string why;
  switch (err) {
    case ERROR_ACCESS_DENIED: why = "access to the mutex is denied"; break;
    case ERROR_INVALID_HANDLE: why = "the name belongs to an object that is not a mutex"; break;
    default: why = "CreateMutexW failed with error " + std::to_string(err); break;
  }
  return {host::LockResult::Failed, why + " (" + Narrow(full) + ")"};
}

}  // namespace win
