// Running the program, or a piece of it, on the headless host, and reading
// back what it left in the planes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/headless/headless_host.h"
#include "screen/state.h"

// Runs `entry` as the program's body on `host` until the program ends (or
// `entry` returns); returns the exit code. The services' state starts afresh.
int RunHeadless(HeadlessHost& host, const std::function<void()>& entry,
                const std::string& exeName = "typesaber");

// The bytes of `count` text cells from (column, row), as UTF-8.
std::string TextCells(int column, int row, int count);
// A whole text row as UTF-8, trailing blanks removed.
std::string TextRow(int row);
// All 24 rows, one line each.
std::string TextPlane();
int CellColour(int column, int row);

uint32_t PlanePixel(int x, int y);
uint32_t ScreenPixel(int x, int y);
// Graphics colour number n as a pixel value.
uint32_t GraphicsColour(int n);
uint32_t TextColour(int n);
