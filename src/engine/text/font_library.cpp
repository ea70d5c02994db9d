// FontLibrary: face registration, CSS-style family/weight matching and the glyph cache.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <tuple>

#include "engine/text/font_internal.h"

namespace korv {

namespace {

// CSS font matching for weight: exact, then (for 400..500) heavier up to 500, lighter, heavier;
// below 400 lighter first; above 500 heavier first. Lower tuple = better.
std::tuple<int, int> weightRank(int want, int w) {
  if (w == want) return {0, 0};
  // Tuples compare lexicographically, so the tier decides first and the distance only breaks ties.
  // For want 400 with faces 300, 500 and 600: 500 gives {1,100}, 300 gives {2,100} and 600 gives
  // {3,200}, so 500 wins.
  if (want >= 400 && want <= 500) {
    if (w > want && w <= 500) return {1, w - want};
    if (w < want) return {2, want - w};
    return {3, w - want};
  }
  // Lighter faces come first for light requests. For want 300 with faces 200 and 400: 200 gives
  // {1,100} and 400 gives {2,100}.
  if (want < 400) return w < want ? std::tuple{1, want - w} : std::tuple{2, w - want};
  // Heavier faces come first for want above 500. For want 600: 700 gives {1,100} and 500 gives
  // {2,100}.
  return w > want ? std::tuple{1, w - want} : std::tuple{2, want - w};
}

// Ink extents of "|MÉqgy", the probe a canvas text uses for its line height.
void measureInk(Font& f) {
  // Extents are in font units, because hbFont is scaled to upem. Both maxima start at 0, so
  // neither value goes negative.
  int top = 0, bottom = 0;
  bool any = false;
  for (hb_codepoint_t cp : {U'|', U'M', U'\u00C9', U'q', U'g', U'y'}) {
    hb_codepoint_t gid;
    hb_glyph_extents_t ext;
    if (!hb_font_get_nominal_glyph(f.hbFont, cp, &gid)) continue;
    if (!hb_font_get_glyph_extents(f.hbFont, gid, &ext)) continue;
    top = std::max(top, int(ext.y_bearing));
    // HarfBuzz heights are negative (y up), so y_bearing + height is the ink bottom and its
    // negation is the depth below the baseline. For example, y_bearing 700 and height -900 give
    // 200.
    bottom = std::max(bottom, int(-(ext.y_bearing + ext.height)));
    any = true;
  }
  // None of the probe characters has a glyph, so the face's horizontal ascender and descender
  // (negative) are used instead.
  if (!any) {
    hb_font_extents_t ext;
    hb_font_get_h_extents(f.hbFont, &ext);
    top = ext.ascender;
    bottom = -ext.descender;
  }
  // Converted to em. For example, top 800 with upem 1000 gives 0.8.
  f.inkAscent = float(top) / f.upem;
  f.inkDescent = float(bottom) / f.upem;
  hb_codepoint_t h;
  hb_glyph_extents_t ext;
  // An 'H' counts only when it exists, has extents and rises above the baseline.
  const bool hasH = hb_font_get_nominal_glyph(f.hbFont, U'H', &h) &&
                    hb_font_get_glyph_extents(f.hbFont, h, &ext) && ext.y_bearing > 0;
  f.capHeight = hasH ? float(ext.y_bearing) / f.upem : f.inkAscent;
}

}  // namespace

// "lighter" and "bolder" map to the absolute values 400 and 700, not to values relative to an
// inherited weight.
int parseFontWeight(std::string_view css) {
  while (!css.empty() && std::isspace(uint8_t(css.front()))) css.remove_prefix(1);
  while (!css.empty() && std::isspace(uint8_t(css.back()))) css.remove_suffix(1);
  if (css == "bold" || css == "bolder") return 700;
  if (css.empty() || css == "normal" || css == "lighter") return 400;
  int w = 0;
  auto [p, ec] = std::from_chars(css.data(), css.data() + css.size(), w);
  // Partial parses fall back to 400, such as "600px" (trailing text) or "+5" (from_chars takes no
  // '+'). "-50" parses and is clamped to 1 below.
  if (ec != std::errc() || p != css.data() + css.size()) return 400;
  return std::clamp(w, 1, 1000);
}

// Quotes are dropped wherever they appear, and only spaces and tabs are trimmed, after
// lowercasing. For example, " 'Exo 2' " becomes "exo 2".
std::string normalizeFamily(std::string_view family) {
  std::string out;
  for (char c : family) {
    if (c == '"' || c == '\'') continue;
    out += char(std::tolower(uint8_t(c)));
  }
  size_t a = out.find_first_not_of(" \t"), b = out.find_last_not_of(" \t");
  // An all-blank or all-quote name yields "", which find and setFallbackFamily skip.
  return a == std::string::npos ? std::string() : out.substr(a, b - a + 1);
}

// The HarfBuzz font goes before the FreeType face. `bytes`, which both read from, is destroyed
// only after this body runs.
Font::~Font() {
  if (hbFont) hb_font_destroy(hbFont);
  if (face) FT_Done_Face(face);
}

// If FreeType fails to initialise, ft stays null and addFont refuses every face.
FontLibrary::Impl::Impl() {
  FT_Init_FreeType(&ft);
  if (ft) FT_Stroker_New(ft, &stroker);
  buffer = hb_buffer_create();
}

FontLibrary::Impl::~Impl() {
  hb_buffer_destroy(buffer);
  fonts.clear();  // faces before the library
  if (stroker) FT_Stroker_Done(stroker);
  if (ft) FT_Done_FreeType(ft);
}

// The first family in the list that has any registered face wins, whatever its weight. Within that
// family the best weightRank wins, and ties keep the earlier registered face because the
// comparison is strict.
int FontLibrary::Impl::find(std::string_view familyList, int weight) const {
  auto bestOf = [&](std::string_view family) {
    int best = -1;
    for (size_t i = 0; i < fonts.size(); ++i) {
      if (fonts[i]->family != family) continue;
      if (best < 0 ||
          weightRank(weight, fonts[i]->weight) < weightRank(weight, fonts[best]->weight))
        best = int(i);
    }
    return best;
  };
  while (true) {
    size_t comma = familyList.find(',');
    // With no comma, substr(0, npos) takes the whole remainder. Generic names such as "sans-serif"
    // match only if a face was registered under that exact name.
    std::string fam = normalizeFamily(familyList.substr(0, comma));
    if (!fam.empty()) {
      int id = bestOf(fam);
      if (id >= 0) return id;
    }
    if (comma == std::string_view::npos) break;
    familyList.remove_prefix(comma + 1);
  }
  if (fonts.empty()) return -1;
  for (const std::string& family : fallback)
    if (int id = bestOf(family); id >= 0) return id;
  // There is no usable fallback family, so the family of the first registered face is used.
  return bestOf(fonts.front()->family);
}

// The primary face comes first, then the best weight match of each fallback family, then each
// registered family. Duplicate ids are skipped, so each face id appears at most once.
std::vector<int> FontLibrary::Impl::fallbackChain(int primary) const {
  std::vector<int> chain{primary};
  int weight = fonts[primary]->weight;
  auto push = [&](std::string_view family) {
    int id = find(family, weight);
    if (id >= 0 && std::find(chain.begin(), chain.end(), id) == chain.end()) chain.push_back(id);
  };
  for (const std::string& family : fallback) push(family);
  for (auto& f : fonts) push(f->family);
  return chain;
}

const GlyphBitmap& FontLibrary::Impl::glyph(int fontId, uint32_t glyphId, float sizePx, int phase,
                                            float strokeRadius) {
  Font& f = *fonts[fontId];
  // Size is in 26.6 fixed point. For example, 16.5 px gives 1056.
  auto sizeQ = FT_F26Dot6(std::lround(sizePx * 64));
  auto strokeQ = FT_Fixed(std::lround(std::max(0.0f, strokeRadius) * 64));
  // Key bits run as follows: 0-15 glyph, 16-17 phase, 18-41 size, 42-61 stroke. For example, glyph
  // 36, phase 2 at 16 px gives 36 | 2<<16 | 1024<<18.
  uint64_t key = uint64_t(glyphId & 0xFFFF) | uint64_t(phase & 3) << 16 |
                 uint64_t(sizeQ & 0xFFFFFF) << 18 | uint64_t(strokeQ & 0xFFFFF) << 42;
  // An empty entry is inserted before rendering. Every early return below leaves it empty and
  // cached, so a failing glyph is not retried until clearGlyphCache.
  auto [it, inserted] = f.glyphs.try_emplace(key);
  GlyphBitmap& out = it->second;
  if (!inserted) return out;

  // At 72 dpi the char size equals device pixels. Re-sizing happens only when the size changes,
  // and a zero size is raised to 1/64 px.
  if (f.currentSize != sizeQ) {
    if (FT_Set_Char_Size(f.face, 0, std::max<FT_F26Dot6>(sizeQ, 1), 72, 72)) return out;
    f.currentSize = sizeQ;
  }
  if (FT_Load_Glyph(f.face, glyphId, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP)) return out;
  FT_GlyphSlot slot = f.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return out;
  // The shift is in 26.6 units: phase * 16 is phase/4 px, so phase 3 gives 48, or 0.75 px.
  FT_Outline_Translate(&slot->outline, phase * 16, 0);

  FT_Glyph stroked = nullptr;
  const FT_Bitmap* bm = nullptr;
  // The stroke path copies the glyph from the slot. Stroke and To_Bitmap each replace `stroked` in
  // place (destroy = 1), so the single FT_Done_Glyph frees whatever it holds.
  if (strokeQ > 0) {
    if (FT_Get_Glyph(slot, &stroked)) return out;
    FT_Stroker_Set(stroker, strokeQ, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    if (FT_Glyph_Stroke(&stroked, stroker, 1) ||
        FT_Glyph_To_Bitmap(&stroked, FT_RENDER_MODE_NORMAL, nullptr, 1)) {
      FT_Done_Glyph(stroked);
      return out;
    }
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(stroked);
    bm = &bg->bitmap;
    out.left = bg->left;
    out.top = bg->top;
  } else {
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return out;
    bm = &slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
  }
  // Only gray bitmaps are copied; any other pixel mode leaves a 0x0 bitmap.
  if (bm->pixel_mode == FT_PIXEL_MODE_GRAY) {
    out.width = int(bm->width);
    out.height = int(bm->rows);
    out.coverage.resize(size_t(out.width) * out.height);
    // Rows are copied one by one to drop the pitch padding, so `coverage` is packed at exactly
    // width bytes per row.
    for (int y = 0; y < out.height; ++y)
      std::copy_n(bm->buffer + y * std::abs(bm->pitch), out.width,
                  out.coverage.data() + size_t(y) * out.width);
  }
  // The bitmap belongs to `stroked`, so it is freed only after the copy.
  if (stroked) FT_Done_Glyph(stroked);
  return out;
}

FontLibrary::FontLibrary() : impl_(std::make_unique<Impl>()) {}
FontLibrary::~FontLibrary() = default;
FontLibrary::FontLibrary(FontLibrary&&) noexcept = default;
FontLibrary& FontLibrary::operator=(FontLibrary&&) noexcept = default;

bool FontLibrary::addFont(std::string family, int weight, std::vector<uint8_t> ttfBytes) {
  if (!impl_->ft || ttfBytes.empty()) return false;
  auto f = std::make_unique<Font>();
  f->family = normalizeFamily(family);
  f->weight = weight;
  f->bytes = std::move(ttfBytes);
  // FreeType reads straight from f->bytes. Moving the unique_ptr later does not move the vector's
  // buffer, so the face stays valid.
  if (FT_New_Memory_Face(impl_->ft, f->bytes.data(), FT_Long(f->bytes.size()), 0, &f->face))
    return false;
  if (!FT_IS_SCALABLE(f->face)) return false;
  // The blob aliases the same bytes with no destroy callback; the Font owns them.
  hb_blob_t* blob =
      hb_blob_create(reinterpret_cast<const char*>(f->bytes.data()), unsigned(f->bytes.size()),
                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  f->upem = int(hb_face_get_upem(face));
  f->hbFont = hb_font_create(face);
  hb_face_destroy(face);
  // A zero upem is rejected here. Returning drops `f`, and its destructor frees the face and
  // hbFont.
  if (f->upem <= 0) return false;
  // With the scale equal to upem, shaping results come out in font units, and layout multiplies
  // them by fontSize / upem.
  hb_font_set_scale(f->hbFont, f->upem, f->upem);
  measureInk(*f);
  impl_->fonts.push_back(std::move(f));
  return true;
}

// An empty or all-blank string leaves the list empty, so find falls back to the first face's
// family.
void FontLibrary::setFallbackFamily(std::string_view family) {
  impl_->fallback.clear();
  while (!family.empty()) {
    const size_t comma = family.find(',');
    std::string one = normalizeFamily(family.substr(0, comma));
    if (!one.empty()) impl_->fallback.push_back(std::move(one));
    family.remove_prefix(comma == std::string_view::npos ? family.size() : comma + 1);
  }
}

std::optional<FontMatch> FontLibrary::match(std::string_view familyList, int weight) const {
  int id = impl_->find(familyList, weight);
  if (id < 0) return std::nullopt;
  return FontMatch{id, impl_->fonts[id]->family, impl_->fonts[id]->weight};
}

int FontLibrary::fontCount() const {
  return int(impl_->fonts.size());
}

// Only bitmaps are dropped; each Font's currentSize is kept.
void FontLibrary::clearGlyphCache() {
  for (auto& f : impl_->fonts) f->glyphs.clear();
}

}  // namespace korv
