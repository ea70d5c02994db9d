// FontLibrary: the program's loaded fonts (TTF bytes registered by family and weight), looked
// up the way CSS matches a font-family list and a numeric weight. Also owns the shaping and
// glyph caches used by layoutText/renderText. Game thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

/// CSS weight from a font-weight/fontStyle string: "bold" = 700, "normal" or "" = 400,
/// a number is taken as is (clamped to 1..1000); anything else is 400.
int parseFontWeight(std::string_view css);

/// Lowercased family name without quotes or surrounding spaces: "'Exo 2'" -> "exo 2".
std::string normalizeFamily(std::string_view family);

/// The face a lookup resolved to.
struct FontMatch {
  int fontId = -1;     ///< index of the face in the library
  std::string family;  ///< normalized family name
  int weight = 0;      ///< registered CSS weight
};

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;
  FontLibrary(FontLibrary&&) noexcept;  ///< the moved-from library must not be used again
  FontLibrary& operator=(FontLibrary&&) noexcept;

  /// Registers a TTF/OTF face. Returns false when the bytes are not a usable font.
  /// The first family added becomes the fallback unless setFallbackFamily says otherwise.
  bool addFont(std::string family, int weight, std::vector<uint8_t> ttfBytes);

  /// Families used, in order, when none of a requested list is registered (also for generic
  /// names) and for characters the requested face lacks: "'Exo 2', 'DejaVu Sans'".
  void setFallbackFamily(std::string_view families);

  /// Resolves a CSS family list ("'Exo 2', sans-serif": each family in order, then the
  /// fallback) and weight (CSS matching: exact, then the CSS search order). Empty when the
  /// library has no fonts.
  std::optional<FontMatch> match(std::string_view familyList, int weight) const;

  /// Number of registered faces.
  int fontCount() const;

  /// Drops cached glyph bitmaps (they are rebuilt on demand).
  void clearGlyphCache();

  struct Impl;
  Impl& impl() { return *impl_; }  ///< for the text module's own sources

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korv
