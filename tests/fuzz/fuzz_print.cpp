// Fuzzes the print statement and the text cursor: any bytes (Shift-JIS lead
// and trail bytes in any mix, CR, LF, 0x00-0xFF), the three separators,
// spacing items, cursor positions, colours and clears, in any order, with
// arguments in and out of range.
//
// Beside the real text plane runs a small model of the output rules that
// knows, for every cell, what it holds: a single-byte character, the first or
// second half of a double-byte character, the pending lead byte, or a leftover
// half. Checked after every operation:
//  - the cursor is inside the 80 x 24 grid;
//  - the text plane (bytes, colours, modes), the cursor and the pending lead
//    byte are what the rules give;
//  - every double-byte character written lies whole in one row: its lead byte
//    in columns 0-78 and its trail byte in the next cell. A lead byte stands
//    alone only as the pending lead byte (which may wait in column 79), or as
//    a leftover: a pending lead byte that was dropped, or the half of an older
//    character that later output partly covered (printing over half of a
//    character does not clear the other half);
//  - an out-of-range argument ends the program through the error report with
//    error 5, and nothing else ever raises an error.
// Out-of-bounds cell and pixel accesses are caught by the sanitizers.
//
// Input: a sequence of operations, each an opcode byte and its arguments (see
// Step). Seeds: tests/fuzz/corpus/fuzz_print/.
#include <array>
#include <cstdint>
#include <string>

#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/sjis.h"

namespace {

constexpr int kMaxOps = 200;

enum class Role : uint8_t {
  Single,   // a single-byte character (a blank included)
  Lead,     // first half of a double-byte character; the trail is in the next cell
  Trail,    // second half; the lead is in the cell before
  Pending,  // the pending lead byte, waiting for its trail byte
  Leftover, // a half whose other half is gone, or a dropped pending lead byte
};

bool IsLead(uint8_t b) { return IsSjisLeadByte(b); }

struct Cell {
  uint8_t byte = ' ';
  uint8_t colour = 7;
  uint8_t mode = 4;
  Role role = Role::Single;
};

// The output rules of the print statement on the text plane alone.
class Model {
 public:
  std::array<std::array<Cell, kColumns>, kRows> cells{};
  int column = 0, row = 0;
  int colour = 7, background = 0, graphicsDefault = 15, mode = 4;
  bool spacing = false;
  // The pending lead byte, the cursor position it was left at, and the cell
  // that holds it (which moves up when the rows scroll).
  int pending = -1, pendingColumn = 0, pendingRow = 0;
  int leadCellColumn = -1, leadCellRow = -1;

  void Clear() {
    for (auto& line : cells) line.fill(Blank());
    column = row = 0;
    ReleasePending();
  }

  // The print statement's item: the placement rule, then the run.
  void Item(const std::string& text, int separator) {
    const bool isSpacing = spacing;
    spacing = false;
    if (column + static_cast<int>(text.size()) > kColumns && column != 0 && !isSpacing) Run("\r\n");
    Run(separator == 0 ? text + "\r\n" : text);
    if (separator == 1) {
      const int next = (column / 14 + 1) * 14;
      if (kColumns - next >= 14) {
        Run(std::string(static_cast<size_t>(next - column), ' '));
      } else {
        Run("\r\n");
      }
    }
  }

  // A run of bytes: cut at CR and LF; the pieces between are written.
  void Run(const std::string& run) {
    std::string piece;
    for (char ch : run) {
      if (ch != '\r' && ch != '\n') {
        piece += ch;
        continue;
      }
      if (!piece.empty()) Piece(piece);
      piece.clear();
      if (ch == '\r') {
        column = 0;
      } else {
        LineDown();
      }
    }
    if (!piece.empty()) Piece(piece);
  }

 private:
  Cell Blank() const { return Cell{' ', static_cast<uint8_t>(colour), static_cast<uint8_t>(mode), Role::Single}; }

  void ReleasePending() {
    if (pending >= 0 && leadCellRow >= 0) {
      Cell& c = cells[leadCellRow][leadCellColumn];
      if (c.role == Role::Pending) c.role = Role::Leftover;
    }
    pending = -1;
    leadCellColumn = leadCellRow = -1;
  }

  // Stores one byte; a character whose other half this covers loses it.
  void Put(int c, int r, uint8_t b, Role role) {
    auto& line = cells[r];
    if (line[c].role == Role::Lead && c + 1 < kColumns && line[c + 1].role == Role::Trail) {
      line[c + 1].role = Role::Leftover;
    }
    if (line[c].role == Role::Trail && c > 0 && line[c - 1].role == Role::Lead) {
      line[c - 1].role = Role::Leftover;
    }
    line[c] = Cell{b, static_cast<uint8_t>(colour), static_cast<uint8_t>(mode), role};
  }

  void Scroll() {
    for (int r = 0; r + 1 < kRows; ++r) cells[r] = cells[r + 1];
    cells[kRows - 1].fill(Blank());
    if (leadCellRow >= 0) --leadCellRow;  // off the top it is gone
  }

  void LineDown() {
    if (row == kRows - 1) {
      Scroll();
    } else {
      ++row;
    }
  }

  void Wrap() {
    if (column == kColumns) {
      column = 0;
      LineDown();
    }
  }

  // Whole characters only: a lead byte is always followed by its trail here.
  void Write(const std::string& bytes) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    FUZZ_CHECK(column + static_cast<int>(n) <= kColumns, "model: a write past the row end");
    for (size_t i = 0; i < n; ++i) {
      if (IsLead(b[i])) {
        FUZZ_CHECK(i + 1 < n, "model: a character cut in a write");
        Put(column + static_cast<int>(i), row, b[i], Role::Lead);
        Put(column + static_cast<int>(i) + 1, row, b[i + 1], Role::Trail);
        ++i;
      } else {
        Put(column + static_cast<int>(i), row, b[i], Role::Single);
      }
    }
    column += static_cast<int>(n);
  }

  static bool EndsInLead(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (IsLead(static_cast<uint8_t>(s[i]))) {
        if (i + 1 == s.size()) return true;
        ++i;
      }
    }
    return false;
  }

  void Piece(std::string p) {
    if (pending >= 0) {
      const auto lead = static_cast<uint8_t>(pending);
      const bool still = column == pendingColumn && row == pendingRow;
      ReleasePending();
      if (still && column > 0) {
        // Completed in the cell left of the cursor.
        --column;
        Write(std::string{static_cast<char>(lead), p[0]});
        Wrap();
        p.erase(0, 1);
      } else if (still && row > 0) {
        // Left in the last cell of the row above: a character never spans two
        // rows, so that cell becomes a blank and the character starts here.
        Put(kColumns - 1, row - 1, ' ', Role::Single);
        p.insert(p.begin(), static_cast<char>(lead));
      }
    }
    while (!p.empty()) {
      const size_t left = static_cast<size_t>(kColumns - column);
      if (p.size() > left) {
        std::string take = p.substr(0, left);
        if (EndsInLead(take)) {
          take.pop_back();
          Write(take);
          Write(" ");
        } else {
          Write(take);
        }
        p.erase(0, take.size());
        column = 0;
        LineDown();
        continue;
      }
      if (EndsInLead(p)) {
        Write(p.substr(0, p.size() - 1));
        Put(column, row, static_cast<uint8_t>(p.back()), Role::Pending);
        leadCellColumn = column;
        leadCellRow = row;
        ++column;
        Wrap();
        pending = static_cast<uint8_t>(p.back());
        pendingColumn = column;
        pendingRow = row;
      } else {
        Write(p);
        Wrap();
      }
      break;
    }
  }
};

std::string Describe(const Model& m) {
  std::string s = "real plane:\n" + fuzz::PlaneUtf8();
  const Surface& r = gScreen.surface;
  s += "real cursor " + std::to_string(r.cursorColumn) + "," + std::to_string(r.cursorRow) + "  model cursor " +
       std::to_string(m.column) + "," + std::to_string(m.row) + "\nreal pending " + std::to_string(r.pendingLead) +
       " at " + std::to_string(r.pendingColumn) + "," + std::to_string(r.pendingRow) + "  model pending " +
       std::to_string(m.pending) + " at " + std::to_string(m.pendingColumn) + "," + std::to_string(m.pendingRow);
  return s;
}

// The real state against the model, and the model's own cell structure.
FUZZ_UNCOVERED void Compare(const Model& m, const std::string& trace) {
  const Surface& s = gScreen.surface;
  FUZZ_CHECK(fuzz::CursorInGrid(), trace + Describe(m));
  FUZZ_CHECK(s.cursorColumn == m.column && s.cursorRow == m.row, trace + Describe(m));
  FUZZ_CHECK((s.pendingLead >= 0) == (m.pending >= 0), trace + Describe(m));
  if (m.pending >= 0) {
    FUZZ_CHECK(s.pendingLead == m.pending && s.pendingColumn == m.pendingColumn && s.pendingRow == m.pendingRow,
               trace + Describe(m));
  }
  FUZZ_CHECK(s.nextItemIsSpacing == m.spacing, trace);
  FUZZ_CHECK(s.textColour == m.colour && s.backgroundColour == m.background &&
                 s.graphicsDefaultColour == m.graphicsDefault && s.colourMode == m.mode,
             trace);
  int pendingCells = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const TextCell& real = s.text[r][c];
      const Cell& want = m.cells[r][c];
      const auto where = [&] {
        return trace + "cell " + std::to_string(c) + "," + std::to_string(r) + "\n" + Describe(m);
      };
      FUZZ_CHECK(real.byte == want.byte && real.colour == want.colour && real.mode == want.mode, where());
      switch (want.role) {
        case Role::Single:
          FUZZ_CHECK(!IsLead(want.byte), where());
          break;
        case Role::Lead:
          // Never split: the trail is in the next cell of the same row.
          FUZZ_CHECK(IsLead(want.byte) && c < kColumns - 1 && m.cells[r][c + 1].role == Role::Trail, where());
          break;
        case Role::Trail:
          FUZZ_CHECK(c > 0 && m.cells[r][c - 1].role == Role::Lead, where());
          break;
        case Role::Pending:
          ++pendingCells;
          FUZZ_CHECK(m.pending >= 0 && c == m.leadCellColumn && r == m.leadCellRow && want.byte == m.pending, where());
          break;
        case Role::Leftover:
          break;
      }
    }
  }
  FUZZ_CHECK(pendingCells <= 1, trace);
}

// Window numbers: almost always 0, now and then one that does not exist.
int Window(fuzz::Reader& in) {
  const uint8_t b = in.U8();
  if (b < 0xF0) return 0;
  return b == 0xFF ? -1 : b - 0xEF;
}

// An argument whose good values are 0..count-1: mostly one of those, now and
// then any integer at all.
int Biased(fuzz::Reader& in, int count) {
  const uint8_t t = in.U8();
  return t < 0xE0 ? t % count : in.Int();
}
int ColourMode(fuzz::Reader& in) {
  static constexpr int kGood[] = {0, 1, 4, 5};
  const uint8_t t = in.U8();
  return t < 0xE0 ? kGood[t % 4] : in.Int();
}

std::string ItemText(fuzz::Reader& in) {
  size_t n = in.U8();
  if (n == 0xFF) n = in.U16() % 2048;  // now and then a long one
  return in.Bytes(n);
}

bool ColourNumber(int n) { return n >= 0 && n <= 15; }

// Reads and performs one operation on both the services and the model.
// `mustFail` is set before an operation that has to end the program with
// error 5; such a call never returns.
void Step(fuzz::Reader& in, Model& m, bool& mustFail, std::string& trace) {
  const uint8_t op = in.U8() % 8;
  switch (op) {
    case 0: {
      const int window = Window(in);
      trace += "BeginPrint(" + std::to_string(window) + ")\n";
      mustFail = window != 0;
      BeginPrint(window);
      m.spacing = false;
      break;
    }
    case 1: {
      const std::string text = ItemText(in);
      const int separator = in.U8() % 3;
      trace += "PrintItem(" + fuzz::Hex(text) + ", " + std::to_string(separator) + ")\n";
      PrintItem(text, separator);
      m.Item(text, separator);
      break;
    }
    case 2: {
      const int n = Biased(in, 40);
      const uint8_t then = in.U8();
      trace += "SpacingItem(" + std::to_string(n) + ")" + ((then & 1) ? " printed, separator " +
                                                               std::to_string((then >> 1) % 3) : "") + "\n";
      mustFail = n < 0 || n > 255;
      const Text blanks = SpacingItem(n);
      FUZZ_CHECK(blanks == std::string(static_cast<size_t>(n), ' '), trace);
      m.spacing = true;
      if (then & 1) {
        PrintItem(blanks, (then >> 1) % 3);
        m.Item(blanks, (then >> 1) % 3);
      }
      break;
    }
    case 3:
      trace += "EndPrint()\n";
      EndPrint();
      m.spacing = false;
      break;
    case 4: {
      const int window = Window(in);
      const int column = Biased(in, kColumns), row = Biased(in, kRows), cursorSwitch = Biased(in, 2);
      const int which = in.U8() & 7;
      trace += "LocateCursor(" + std::to_string(window) + ", " + std::to_string(column) + ", " + std::to_string(row) +
               ", " + std::to_string(cursorSwitch) + ", " + std::to_string(which) + ")\n";
      mustFail = window != 0 || ((which & 1) && (column < 0 || column >= kColumns)) ||
                 ((which & 2) && (row < 0 || row >= kRows)) ||
                 ((which & 4) && (cursorSwitch < 0 || cursorSwitch > 1));
      LocateCursor(window, column, row, cursorSwitch, which);
      if (which & 1) m.column = column;
      if (which & 2) m.row = row;
      break;
    }
    case 5: {
      const int window = Window(in);
      const int fg = Biased(in, 16), bg = Biased(in, 16), gd = Biased(in, 16), mode = ColourMode(in);
      const int which = in.U8() & 15;
      trace += "SetColor(" + std::to_string(window) + ", " + std::to_string(fg) + ", " + std::to_string(bg) + ", " +
               std::to_string(gd) + ", " + std::to_string(mode) + ", " + std::to_string(which) + ")\n";
      const bool modeOk = mode == 0 || mode == 1 || mode == 4 || mode == 5;
      mustFail = window != 0 || ((which & 1) && !ColourNumber(fg)) || ((which & 2) && !ColourNumber(bg)) ||
                 ((which & 4) && !ColourNumber(gd)) || ((which & 8) && !modeOk);
      SetColor(window, fg, bg, gd, mode, which);
      if (which & 1) m.colour = fg;
      if (which & 2) m.background = bg;
      if (which & 4) m.graphicsDefault = gd;
      if (which & 8) m.mode = mode;
      break;
    }
    case 6: {
      const int window = Window(in);
      const int mode = Biased(in, 6);
      trace += "ClearScreen(" + std::to_string(window) + ", " + std::to_string(mode) + ")\n";
      mustFail = window != 0 || mode < 0 || mode > 5;
      ClearScreen(window, mode);
      m.Clear();
      break;
    }
    case 7: {
      // The window minimised or restored (the text plane is kept either way),
      // and a repaint as the window system asks for one.
      const bool minimise = in.U8() & 1;
      trace += std::string(minimise ? "minimise" : "restore") + ", RepaintWindow()\n";
      gScreen.surface.minimised = minimise;
      RepaintWindow();
      break;
    }
  }
  FUZZ_CHECK(!mustFail, trace + "the call returned; it had to end the program with error 5");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  Model model;
  bool mustFail = false;
  std::string trace;
  const int code = fuzz::RunInput([&] {
    Compare(model, trace);
    for (int ops = 0; ops < kMaxOps && !in.Empty(); ++ops) {
      Step(in, model, mustFail, trace);
      Compare(model, trace);
    }
  });
  fuzz::MaybeTrace(trace, code);
  FUZZ_CHECK(fuzz::CursorInGrid(), trace);
  if (mustFail) {
    FUZZ_CHECK(code == 1 && fuzz::ReportedError() == 5, trace + "exit code " + std::to_string(code) + "\n" +
                                                            fuzz::PlaneUtf8());
  } else {
    FUZZ_CHECK(code == 0, trace + "an error ended the program: exit code " + std::to_string(code) + "\n" +
                              fuzz::PlaneUtf8());
  }
  return 0;
}
