// Finding the two Japanese faces: where Debian puts them, or through
// fontconfig, and saying plainly why when one cannot be had.
#include "text/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

constexpr char32_t kJapaneseProbe = U'ア';

// Where Debian's fonts-ipafont-gothic and fonts-ipafont-mincho put the two
// faces (fontconfig finds these same files). Opened straight away they spare
// the start-up fontconfig's configuration, some 15 ms.
constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

// What FreeType said when a face could not be made, in words.
std::string FreeTypeErrorText(FT_Error error) {
  switch (error) {
    case FT_Err_Out_Of_Memory: return "out of memory";
    case FT_Err_Cannot_Open_Resource: return "the file cannot be opened";
    // What FreeType says when every font driver failed, memory running out among the causes.
    case FT_Err_Unknown_File_Format: return "FreeType could not read it: too little memory, or a damaged file";
    case FT_Err_Invalid_File_Format: return "the file is damaged";
    default: return "FreeType error " + std::to_string(error);
  }
}

// The face in `file` when it is the family named and carries Japanese
// glyphs; null otherwise (no such file, another font put there). A file
// that is there but cannot be loaded says why in `loadFailure`.
FT_Face OpenKnownFace(FT_Library library, const char* file, std::string_view family, std::string& loadFailure) {
  FT_Face face = nullptr;
  if (const FT_Error error = FT_New_Face(library, file, 0, &face); error != 0) {
    if (error != FT_Err_Cannot_Open_Resource) loadFailure = file + std::string(": ") + FreeTypeErrorText(error);
    return nullptr;
  }
  if (face->family_name && family == face->family_name && FT_Get_Char_Index(face, kJapaneseProbe) != 0)
    return face;
  FT_Done_Face(face);
  return nullptr;
}

// The face fontconfig picks for the first of `patterns` whose match really
// carries Japanese glyphs (fontconfig always answers with some face); its
// file in `found`. When none does, `loadFailure` says which file could not
// be loaded and why, if one could not: then the font is there, and
// something else is wrong.
FT_Face FindJapaneseFace(FT_Library library, std::initializer_list<const char*> patterns, std::string& found,
                         std::string& loadFailure) {
  loadFailure.clear();
  for (const char* name : patterns) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) continue;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) continue;
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      const FT_Error error = FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face);
      if (error != 0) {
        face = nullptr;
        if (loadFailure.empty())
          loadFailure = reinterpret_cast<const char*>(file) + std::string(": ") + FreeTypeErrorText(error);
      }
    }
    if (face) found = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
    if (face && FT_Get_Char_Index(face, kJapaneseProbe) != 0) return face;
    if (face) FT_Done_Face(face);
  }
  return nullptr;
}

// Why a face is missing: not there at all (a package to install), or there
// and not loadable (memory, a damaged file: installing changes nothing).
std::string MissingFaceText(const char* what, const char* package, const std::string& loadFailure) {
  if (!loadFailure.empty()) return std::string(what) + " could not be loaded (" + loadFailure + ").";
  return std::string(what) + " was not found (install the Debian package " + package + ").";
}

}  // namespace

Fonts& TheFonts() {
  static Fonts fonts;
  return fonts;
}

bool OpenFonts(std::string& problem) {
  Fonts& f = TheFonts();
  if (FontsOpen()) return true;
  const std::string failed = "The font system (fontconfig/FreeType) could not be started.";
  if (!f.library && FT_Init_FreeType(&f.library) != 0) {
    f.library = nullptr;
    problem = failed;
    return false;
  }
  // A fontconfig set up by the user's own configuration names the faces.
  const bool ownConfiguration = std::getenv("FONTCONFIG_FILE") || std::getenv("FONTCONFIG_PATH");
  std::string textFailure, serifFailure;
  if (!ownConfiguration) {
    if (!f.text && (f.text = OpenKnownFace(f.library, kGothicFile, "IPAGothic", textFailure)))
      f.files.text = kGothicFile;
    if (!f.serif && (f.serif = OpenKnownFace(f.library, kMinchoFile, "IPAMincho", serifFailure)))
      f.files.serif = kMinchoFile;
  }
  // A face that is where Debian puts it but cannot be loaded (memory runs
  // short, a damaged file) is not looked for again: fontconfig would find the
  // same file, and starting it with memory short can end in a crash inside it.
  const bool knownFileUnloadable = !textFailure.empty() || !serifFailure.empty();
  if ((!f.text || !f.serif) && !knownFileUnloadable) {
    if (!f.fontconfigStarted) {
      if (!FcInit()) {
        problem = failed;
        return false;
      }
      // Faces are found once; fontconfig's configuration is released at exit.
      f.fontconfigStarted = true;
      std::atexit(FcFini);
    }
    f.files.foundByFontconfig = true;
    // What fontconfig found and could not load says more than the known path did.
    std::string failure;
    if (!f.text) {
      f.text = FindJapaneseFace(f.library, {"IPAGothic:lang=ja", "monospace:lang=ja"}, f.files.text, failure);
      if (!failure.empty()) textFailure = failure;
    }
    if (!f.serif) {
      f.serif = FindJapaneseFace(f.library, {"IPAMincho:lang=ja", "serif:lang=ja"}, f.files.serif, failure);
      if (!failure.empty()) serifFailure = failure;
    }
  }
  problem.clear();
  if (!f.text)
    problem += MissingFaceText("The Japanese gothic font IPAGothic", "fonts-ipafont-gothic", textFailure);
  if (!f.serif) {
    if (!problem.empty()) problem += ' ';
    problem += MissingFaceText("The Japanese mincho font IPAMincho", "fonts-ipafont-mincho", serifFailure);
  }
  if (!problem.empty()) return false;
  FT_Set_Pixel_Sizes(f.text, 0, kTextPixelSize);
  return true;
}

FontFiles OpenedFontFiles() { return TheFonts().files; }

bool FontsOpen() {
  const Fonts& f = TheFonts();
  return f.text && f.serif;
}
