#include "host/posix/fatal_fault.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kPathBytes = 4096;
constexpr size_t kTextBytes = 1024;
constexpr size_t kCaptionBytes = 512;
constexpr size_t kEnvEntries = 4096;  // of the environment handed to the box
// SIGABRT is what abort(), std::terminate and a failed assertion (in a
// library's code or in ours) raise: the most likely crash of all. SIGTRAP
// and SIGSYS come of a trap instruction and of a system call a seccomp
// filter forbids.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Prepared at installation.
char gProgram[kPathBytes];
char gArgv0[256];
char* gArgv[2];
char gBefore[kTextBytes];
char gAfter[kTextBytes];
size_t gBeforeLength = 0, gAfterLength = 0;
const volatile int16_t* gLine = nullptr;  // the current line, read at the fault
sigset_t gNoSignals;

// Two captions: SetFaultCaption fills the one not in use, then switches, so
// a handler that interrupts it still reads a whole one.
char gCaption[2][kCaptionBytes];
std::atomic<int> gCaptionInUse{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Filled by the handler.
char gText[kTextBytes];
char gReport[kTextBytes + kCaptionBytes + 64];
char gTextVariable[sizeof kFaultBoxTextVar + kTextBytes];
char gCaptionVariable[sizeof kFaultBoxCaptionVar + kCaptionBytes];
char* gEnvironment[kEnvEntries + 3];

// A stack of its own for the handler, so that a stack overflow is reported too.
alignas(16) char gHandlerStack[64 * 1024];

volatile std::sig_atomic_t gFaultReporting = 0;

// `text` cut to at most `cap` bytes, never inside a UTF-8 character.
size_t WholeCharacters(std::string_view text, size_t cap) {
  if (text.size() <= cap) return text.size();
  size_t n = cap;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

void CopyWhole(char* out, size_t cap, std::string_view text) {
  const size_t n = WholeCharacters(text, cap - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

size_t Length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

bool IsVariable(const char* entry, std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i)
    if (entry[i] != name[i]) return false;
  return entry[name.size()] == '=';
}

void CloseAllButStandard() {
  if (close_range(3, ~0u, 0) == 0) return;
  for (int fd = 3; fd < 65536; ++fd) close(fd);
}

// The box's own standard descriptors: /dev/null. The crashed program's are
// its caller's (a pipe a script reads to its end, a launcher's log), who
// must see them closed when the program dies, not when the box goes.
void StandardToNull() {
  const int null = open("/dev/null", O_RDWR);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (null >= 0) dup2(null, fd);
    else close(fd);
  }
  if (null > STDERR_FILENO) close(null);
}

// The box in a fresh process. The crashed process does not wait for it: it
// dies next, and the box lives on (or fails) on its own.
void StartBox() {
  size_t n = 0;
  if (environ) {
    for (char** e = environ; *e && n < kEnvEntries; ++e) {
      if (IsVariable(*e, kFaultBoxTextVar) || IsVariable(*e, kFaultBoxCaptionVar)) continue;
      gEnvironment[n++] = *e;
    }
  }
  gEnvironment[n++] = gTextVariable;
  gEnvironment[n++] = gCaptionVariable;
  gEnvironment[n] = nullptr;
  // _Fork, unlike fork, runs no handlers and takes no lock: safe here.
  if (_Fork() != 0) return;
  // The child: a fresh program's signal mask, and none of the crashed
  // process's descriptors, so that neither the single-instance lock nor the
  // crashed window's X connection nor its caller's pipes outlive it.
  sigprocmask(SIG_SETMASK, &gNoSignals, nullptr);
  CloseAllButStandard();
  StandardToNull();
  execve(gProgram, gArgv, gEnvironment);
  _exit(127);
}

[[noreturn]] void DieOf(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void OnFatalSignal(int sig) {
  if (!gFaultReporting) {
    gFaultReporting = 1;
    const unsigned line = gLine ? static_cast<uint16_t>(*gLine) : 0u;
    const size_t textLength = FormatFaultText(gText, sizeof gText, {gBefore, gBeforeLength}, line,
                                              {gAfter, gAfterLength});
    const char* caption = gCaption[gCaptionInUse.load(std::memory_order_acquire)];
    const std::string_view captionText(caption, Length(caption));

    // One line on stderr, the text's own line break left out.
    size_t shown = textLength;
    while (shown > 0 && (gText[shown - 1] == '\r' || gText[shown - 1] == '\n')) --shown;
    size_t n = AppendText(gReport, sizeof gReport, 0, captionText);
    n = AppendText(gReport, sizeof gReport, n, ": ");
    n = AppendText(gReport, sizeof gReport, n, {gText, shown});
    n = AppendText(gReport, sizeof gReport, n, " (");
    n = AppendText(gReport, sizeof gReport, n, SignalName(sig));
    n = AppendText(gReport, sizeof gReport, n, ")\n");
    WriteAll(STDERR_FILENO, gReport, n);

    n = AppendText(gTextVariable, sizeof gTextVariable, 0, kFaultBoxTextVar);
    n = AppendText(gTextVariable, sizeof gTextVariable, n, "=");
    AppendText(gTextVariable, sizeof gTextVariable, n, {gText, textLength});
    n = AppendText(gCaptionVariable, sizeof gCaptionVariable, 0, kFaultBoxCaptionVar);
    n = AppendText(gCaptionVariable, sizeof gCaptionVariable, n, "=");
    AppendText(gCaptionVariable, sizeof gCaptionVariable, n, captionText);
    StartBox();
  }
  DieOf(sig);
}

}  // namespace

size_t AppendText(char* out, size_t cap, size_t at, std::string_view text) {
  if (cap == 0) return 0;
  if (at >= cap) at = cap - 1;
  size_t i = 0;
  while (i < text.size() && at + 1 < cap) out[at++] = text[i++];
  out[at] = '\0';
  return at;
}

size_t AppendDecimal(char* out, size_t cap, size_t at, unsigned long value) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char forward[24];
  for (size_t i = 0; i < n; ++i) forward[i] = digits[n - 1 - i];
  return AppendText(out, cap, at, {forward, n});
}

size_t FormatFaultText(char* out, size_t cap, std::string_view before, unsigned line,
                       std::string_view after) {
  size_t n = AppendText(out, cap, 0, before);
  n = AppendDecimal(out, cap, n, line);
  return AppendText(out, cap, n, after);
}

void InstallFaultReport(const char* boxProgram, std::string_view boxArgv0, std::string_view textBefore,
                        std::string_view textAfter, std::string_view caption, const int16_t* line) {
  CopyWhole(gProgram, sizeof gProgram, boxProgram);
  CopyWhole(gArgv0, sizeof gArgv0, boxArgv0);
  gArgv[0] = gArgv0;
  gArgv[1] = nullptr;
  CopyWhole(gBefore, sizeof gBefore, textBefore);
  gBeforeLength = Length(gBefore);
  CopyWhole(gAfter, sizeof gAfter, textAfter);
  gAfterLength = Length(gAfter);
  gLine = line;
  SetFaultCaption(caption);
  sigemptyset(&gNoSignals);

  stack_t stack{};
  stack.ss_sp = gHandlerStack;
  stack.ss_size = sizeof gHandlerStack;
  sigaltstack(&stack, nullptr);

  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  // A second fatal signal while the report is made kills at once.
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_ONSTACK;
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
}

void InstallFaultReport(std::string_view textBefore, std::string_view textAfter, std::string_view caption,
                        const int16_t* line) {
  InstallFaultReport("/proc/self/exe", caption, textBefore, textAfter, caption, line);
}

void SetFaultCaption(std::string_view utf8) {
  const int next = 1 - gCaptionInUse.load(std::memory_order_relaxed);
  CopyWhole(gCaption[next], sizeof gCaption[next], utf8);
  gCaptionInUse.store(next, std::memory_order_release);
}
