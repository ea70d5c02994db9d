// layoutText: UTF-8 decoding, font fallback runs, HarfBuzz shaping, word wrap and alignment.
#include <algorithm>

#include "engine/text/font_internal.h"
#include "engine/text/text.h"

namespace korv {

namespace {

struct CodePoint {
  char32_t c;
  uint32_t byte;  ///< offset of its first byte in the source
};

// Decodes UTF-8; malformed sequences become U+FFFD, one per bad byte.
std::vector<CodePoint> decodeUtf8(std::string_view s) {
  std::vector<CodePoint> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = uint8_t(s[i]);
    // The lead byte gives the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4.
    // Continuation bytes and 0xF8 or above give 0, which is invalid.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    // A sequence cut off by the end of the string is invalid.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto cb = uint8_t(s[i + k]);
      ok = (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values above U+10FFFF and surrogates. For example, C0 80 decodes to
    // 0, which is below the 2-byte minimum 0x80.
    if (ok) ok = c >= kMin[len] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    // Only the bad lead byte is consumed, so the next byte is decoded afresh. For example, C3
    // followed by 'A' gives U+FFFD then 'A'.
    if (!ok) len = 1, c = 0xFFFD;
    out.push_back({c, uint32_t(i)});
    i += len;
  }
  return out;
}

struct Shaped {
  int fontId;
  uint32_t glyph;
  // The whole paragraph is given to HarfBuzz, so clusters are indices into Paragraph::cps.
  uint32_t cluster;  ///< code point index within the paragraph
  float advance, dx, dy;
  float scale;  ///< glyph size over the font size
};

struct Paragraph {
  std::vector<uint32_t> cps;    ///< code points, tabs as spaces
  // There is one more entry than cps, so an empty paragraph still has a start offset.
  std::vector<uint32_t> bytes;  ///< byte offset of each code point, plus the paragraph end
  std::vector<uint32_t> ends;   ///< byte offset just past each code point
  std::vector<Shaped> glyphs;
  std::vector<float> advance;  ///< per code point: its cluster's advance + letter spacing
};

struct LineRange {
  uint32_t begin, end;
  float width;
};

class Layouter {
 public:
  Layouter(FontLibrary::Impl& lib, const TextStyle& style, int primary)
      : lib_(lib), style_(style), chain_(lib.fallbackChain(primary)), primary_(primary) {}

  // Consecutive code points with the same face form one run. The sentinel -2 at i == n flushes the
  // last run, and the initial -1 makes the first code point always open a run.
  void shape(Paragraph& p) {
    size_t n = p.cps.size();
    p.advance.assign(n, 0);
    size_t runStart = 0;
    int runFont = -1;
    for (size_t i = 0; i <= n; ++i) {
      int f = i < n ? fontFor(p.cps[i], runFont) : -2;
      if (f == runFont) continue;
      if (runFont >= 0) shapeRun(p, runStart, i - runStart, runFont);
      runStart = i;
      runFont = f;
    }
    // Code points merged into another's cluster keep advance 0; breakWord relies on this to find
    // cluster bounds. Letter spacing is added once per cluster.
    for (const Shaped& g : p.glyphs) p.advance[g.cluster] += g.advance;
    for (size_t i = 0; i < p.glyphs.size(); ++i) {
      bool lastOfCluster =
          i + 1 == p.glyphs.size() || p.glyphs[i + 1].cluster != p.glyphs[i].cluster;
      if (lastOfCluster) p.advance[p.glyphs[i].cluster] += style_.letterSpacing;
    }
  }

  // Greedy wrap at spaces; the spaces at a break are dropped; a word wider than the wrap
  // width is split between clusters.
  std::vector<LineRange> wrap(const Paragraph& p) const {
    // The small tolerance keeps a line whose summed float advances land just over the width from
    // wrapping.
    const float limit = style_.wordWrapWidth + 1e-3f;
    const auto& cp = p.cps;
    uint32_t n = uint32_t(cp.size());
    std::vector<LineRange> lines;
    LineRange cur{0, 0, 0};
    bool empty = true;
    uint32_t i = 0;
    // Each pass takes one run of spaces followed by one word.
    while (i < n) {
      uint32_t s = i;
      while (i < n && cp[i] == ' ') ++i;
      uint32_t w = i;
      while (i < n && cp[i] != ' ') ++i;
      float sw = sum(p, s, w), ww = sum(p, w, i);
      if (style_.wordWrapWidth <= 0 || cur.width + sw + ww <= limit) {
        cur.end = i, cur.width += sw + ww;
        // `empty` stays true while the line holds only spaces.
        empty = empty && w == i;
        continue;
      }
      // A space run that overflows is dropped, so trailing spaces at a break add no width.
      if (w == i) continue;  // trailing spaces that do not fit
      // A line with content is closed, and the new one starts at the word, so the break spaces
      // belong to neither. A line of only spaces keeps them as indentation.
      if (!empty) {
        lines.push_back(cur);
        cur = {w, w, 0};
      } else {
        cur.end = w, cur.width += sw;
      }
      if (cur.width + ww <= limit) {
        cur.end = i, cur.width += ww;
      } else {
        breakWord(p, w, i, cur, lines);
      }
      empty = false;
    }
    // The last line is always pushed, so an empty paragraph yields one line {0, 0, 0}.
    lines.push_back(cur);
    return lines;
  }

  const std::vector<int>& chain() const { return chain_; }

 private:
  FontLibrary::Impl& lib_;
  const TextStyle& style_;
  std::vector<int> chain_;
  int primary_;

  // A fallback face's capitals stand as tall as the primary face's.
  float sizeScale(int fontId) const {
    // For example, a primary capHeight of 0.7 em and a fallback's 0.65 em give 1.077. The clamp
    // keeps odd metrics within 0.5x to 2x.
    if (fontId == primary_) return 1;
    const float own = lib_.fonts[fontId]->capHeight, want = lib_.fonts[primary_]->capHeight;
    return own > 0 && want > 0 ? std::clamp(want / own, 0.5f, 2.0f) : 1;
  }

  static float sum(const Paragraph& p, uint32_t a, uint32_t b) {
    float w = 0;
    for (uint32_t k = a; k < b; ++k) w += p.advance[k];
    return w;
  }

  void breakWord(const Paragraph& p, uint32_t a, uint32_t b, LineRange& cur,
                 std::vector<LineRange>& lines) const {
    for (uint32_t k = a; k < b;) {
      uint32_t next = k + 1;  // a cluster: the code point plus those merged into it
      while (next < b && p.advance[next] == 0) ++next;
      float cw = sum(p, k, next);
      // A cluster is placed even if it alone overflows an empty line, so every line gets at least
      // one cluster and the loop advances.
      if (cur.end > cur.begin && cur.width + cw > style_.wordWrapWidth + 1e-3f) {
        lines.push_back(cur);
        cur = {k, k, 0};
      }
      cur.end = next, cur.width += cw;
      k = next;
    }
  }

  int fontFor(uint32_t c, int current) const {
    // Spaces and non-spacing marks stay in the current run, so a mark shapes with its base.
    // Otherwise the first chain face with a glyph is used, and if no face has one the primary face
    // is used.
    if (current >= 0 &&
        (c == ' ' || hb_unicode_general_category(hb_unicode_funcs_get_default(), c) ==
                         HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK))
      return current;
    hb_codepoint_t g;
    for (int id : chain_)
      if (hb_font_get_nominal_glyph(lib_.fonts[id]->hbFont, c, &g)) return id;
    return chain_.front();
  }

  void shapeRun(Paragraph& p, size_t start, size_t len, int fontId) {
    Font& f = *lib_.fonts[fontId];
    hb_buffer_t* buf = lib_.buffer;
    hb_buffer_clear_contents(buf);
    // The whole paragraph is passed as context, and only [start, start + len) is shaped.
    // Neighbours then affect shaping, and clusters stay paragraph indices.
    hb_buffer_add_codepoints(buf, p.cps.data(), int(p.cps.size()), unsigned(start), int(len));
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    // Like canvas text, ligatures are off once letters are spaced apart.
    static const hb_feature_t kNoLiga[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                           {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}};
    // The features span the whole buffer, since their end is ~0u.
    hb_shape(f.hbFont, buf, style_.letterSpacing != 0 ? kNoLiga : nullptr,
             style_.letterSpacing != 0 ? 2 : 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    const float scale = sizeScale(fontId);
    // This converts font units to logical px. For example, fontSize 16 with upem 2048 gives
    // 0.0078125, so an advance of 1229 becomes 9.6 px.
    const float k = style_.fontSize * scale / float(f.upem);
    for (unsigned i = 0; i < count; ++i)
      p.glyphs.push_back({fontId, info[i].codepoint, info[i].cluster, pos[i].x_advance * k,
                          pos[i].x_offset * k, -pos[i].y_offset * k, scale});
  }
};

// Lines align within the widest line (out.width), so that line gets x = 0.
void alignLines(TextLayout& out, const TextStyle& style) {
  for (TextLine& line : out.lines) {
    float dx = style.align == TextAlign::Center  ? (out.width - line.width) / 2
               : style.align == TextAlign::Right ? out.width - line.width
                                                 : 0;
    line.x = dx;
    for (uint32_t g = line.glyphBegin; g < line.glyphEnd; ++g) out.glyphs[g].x += dx;
  }
}

}  // namespace

TextLayout layoutText(FontLibrary& fonts, std::string_view utf8, const TextStyle& style) {
  TextLayout out;
  out.fontSize = style.fontSize;
  FontLibrary::Impl& lib = fonts.impl();
  int primary = lib.find(style.fontFamily, style.fontWeight);
  // With no fonts the layout is one empty line with all sizes 0.
  if (primary < 0) {
    out.lines.push_back({});
    return out;
  }
  const Font& pf = *lib.fonts[primary];
  out.ascent = pf.inkAscent * style.fontSize;
  out.descent = pf.inkDescent * style.fontSize;
  out.lineHeight = out.ascent + out.descent;

  Layouter layouter(lib, style, primary);
  std::vector<CodePoint> cps = decodeUtf8(utf8);
  size_t i = 0;
  Paragraph p;
  while (true) {
    p.cps.clear(), p.bytes.clear(), p.ends.clear(), p.glyphs.clear();
    for (; i < cps.size() && cps[i].c != '\n'; ++i) {
      // '\r' is dropped, so CRLF breaks once.
      if (cps[i].c == '\r') continue;
      p.cps.push_back(cps[i].c == '\t' ? ' ' : uint32_t(cps[i].c));
      p.bytes.push_back(cps[i].byte);
      // The next code point's offset covers all bytes of a multibyte character.
      p.ends.push_back(i + 1 < cps.size() ? cps[i + 1].byte : uint32_t(utf8.size()));
    }
    p.bytes.push_back(i < cps.size() ? cps[i].byte : uint32_t(utf8.size()));
    layouter.shape(p);
    size_t g = 0;
    for (const LineRange& r : layouter.wrap(p)) {
      TextLine line;
      line.byteBegin = p.bytes[r.begin];
      // An empty line gets a zero-length byte range at its start.
      line.byteEnd = r.end > r.begin ? p.ends[r.end - 1] : line.byteBegin;
      line.width = r.width;
      // Line k sits at ascent + k * (lineHeight + lineSpacing). For example, ascent 14, lineHeight
      // 18 and spacing 4 put the third line at 58.
      line.baseline = out.ascent + float(out.lines.size()) * (out.lineHeight + style.lineSpacing);
      while (g < p.glyphs.size() && p.glyphs[g].cluster < r.begin) ++g;
      line.glyphBegin = uint32_t(out.glyphs.size());
      float pen = 0;
      for (; g < p.glyphs.size() && p.glyphs[g].cluster < r.end; ++g) {
        const Shaped& s = p.glyphs[g];
        out.glyphs.push_back({s.fontId, s.glyph, pen + s.dx, line.baseline + s.dy, s.scale});
        pen += s.advance;
        // Spacing is added after each cluster's last glyph, as in shape(), so pen ends at the line
        // width.
        if (g + 1 == p.glyphs.size() || p.glyphs[g + 1].cluster != s.cluster)
          pen += style.letterSpacing;
      }
      line.glyphEnd = uint32_t(out.glyphs.size());
      out.width = std::max(out.width, line.width);
      out.lines.push_back(line);
    }
    // A trailing newline therefore adds a final empty line.
    if (i >= cps.size()) break;
    ++i;  // past the newline
  }
  size_t n = out.lines.size();
  // There is always at least one line, so n - 1 cannot wrap.
  out.height = float(n) * out.lineHeight + float(n - 1) * style.lineSpacing;
  alignLines(out, style);
  return out;
}

}  // namespace korv
