// The single-instance lock: a named mutex in the session's namespace, held
// until the process ends (the system closes the handle then).
#include "host/windows/parts.h"

namespace win {

host::LockOutcome AcquireMutex(const std::string& name) {
  const std::wstring full = L"Local\\" + Widen(name);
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
