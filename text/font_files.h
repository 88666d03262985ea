// Which files the desktop's two faces came from (text/font_freetype.cpp), for the
// tests that hold them to the ones fontconfig names.
#pragma once

#include <string>

struct FontFiles {
  std::string text, serif;
  bool foundByFontconfig = false;  // a face was not where Debian puts it
};

FontFiles OpenedFontFiles();
