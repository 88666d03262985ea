// UTF-8, as the program's constants are written and as the window system and
// the page take text: the two conversions of text/sjis.h (the desktop's,
// through iconv, and the browser's, from tables) share these.
#pragma once

#include <cstddef>
#include <string>

// Appends the character's UTF-8 form.
void AppendUtf8(std::string& out, char32_t u);

// Length of the UTF-8 sequence at `p` (of `left` bytes) as far as it is well
// formed, at least 1: how much one replacement character stands for.
size_t Utf8SequenceLength(const unsigned char* p, size_t left);
