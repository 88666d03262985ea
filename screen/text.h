// The text conversions of the print statement's items.
#pragma once

#include "text/sjis.h"

// The text form of a number: a sign position (blank or '-'), then the digits;
// at most 6 significant digits, the exponent form beyond that.
Text NumberToText(float x);
// Every half-width character replaced by its full-width Shift-JIS form.
Text ToFullWidth(const Text& text);
Text ConcatText(const Text& a, const Text& b);
