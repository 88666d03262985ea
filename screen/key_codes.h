// A typed character as the key codes it puts into the key buffer, the same
// on every host: ASCII as it is; a full-width letter as its ASCII letter
// (what the key types with the input method off); any other character as
// its CP932 bytes, or nothing when CP932 has no form for it (an accented
// letter of a European layout).
#pragma once

#include "text/sjis.h"

Text KeyCodesOfCharacter(char32_t c);

