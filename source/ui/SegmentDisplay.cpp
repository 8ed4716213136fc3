/*
 * Renders a text as glowing segment characters behind glass, painted from back to front. draw
 * first settles the text to show, because the number of characters decides the cell size that
 * Layout::forBox computes, and then hands both to drawCharacters. There segmentMask turns a
 * character into a bit mask, and each bit picks a stroke from the segments table, so the two
 * constant tables must agree on the numbering. Nothing is kept between calls: every paint is
 * worked out again from the box size and text.
 */
#include "SegmentDisplay.h"

#include <initializer_list>

namespace SegmentDisplay
{
namespace
{
// Packs segment numbers into a mask at compile time: bits({1, 2}) gives 2 + 4 = 6. A repeated
// number changes nothing, because the bits are combined with OR.
constexpr int bits(std::initializer_list<int> segments)
{
    int mask = 0;
    for (const int k : segments)
        mask |= 1 << k;
    return mask;
}

// One row of the lookup table. Letters are stored as capitals only, since segmentMask converts its
// argument before comparing; a row with a small letter would never match.
struct Glyph
{
    char character;
    int mask;
};

// The zero carries a slash (10 and 11) to tell it apart from the letter O.
constexpr Glyph glyphs[] = {
    {'&', bits({0, 3, 4, 6, 8, 10, 13})},
    {'\'', bits({10})},
    {'(', bits({10, 13})},
    {')', bits({8, 11})},
    {'-', bits({6, 7})},
    {'.', bits({3})},
    {'/', bits({10, 11})},
    {'0', bits({0, 1, 2, 3, 4, 5, 10, 11})},
    {'1', bits({1, 2, 10})},
    {'2', bits({0, 1, 3, 4, 6, 7})},
    {'3', bits({0, 1, 2, 3, 7})},
    {'4', bits({1, 2, 5, 6, 7})},
    {'5', bits({0, 2, 3, 5, 6, 7})},
    {'6', bits({0, 2, 3, 4, 5, 6, 7})},
    {'7', bits({0, 1, 2})},
    {'8', bits({0, 1, 2, 3, 4, 5, 6, 7})},
    {'9', bits({0, 1, 2, 3, 5, 6, 7})},
    {'A', bits({0, 1, 2, 4, 5, 6, 7})},
    {'B', bits({0, 1, 2, 3, 7, 9, 12})},
    {'C', bits({0, 3, 4, 5})},
    {'D', bits({0, 1, 2, 3, 9, 12})},
    {'E', bits({0, 3, 4, 5, 6})},
    {'F', bits({0, 4, 5, 6})},
    {'G', bits({0, 2, 3, 4, 5, 7})},
    {'H', bits({1, 2, 4, 5, 6, 7})},
    {'I', bits({0, 3, 9, 12})},
    {'J', bits({1, 2, 3, 4})},
    {'K', bits({4, 5, 6, 10, 13})},
    {'L', bits({3, 4, 5})},
    {'M', bits({1, 2, 4, 5, 8, 10})},
    {'N', bits({1, 2, 4, 5, 8, 13})},
    {'O', bits({0, 1, 2, 3, 4, 5})},
    {'P', bits({0, 1, 4, 5, 6, 7})},
    {'Q', bits({0, 1, 2, 3, 4, 5, 13})},
    {'R', bits({0, 1, 4, 5, 6, 7, 13})},
    {'S', bits({0, 2, 3, 5, 6, 7})},
    {'T', bits({0, 9, 12})},
    {'U', bits({1, 2, 3, 4, 5})},
    {'V', bits({4, 5, 10, 11})},
    {'W', bits({1, 2, 4, 5, 11, 13})},
    {'X', bits({8, 10, 11, 13})},
    {'Y', bits({8, 10, 12})},
    {'Z', bits({0, 3, 10, 11})},
};

/** The cell's three columns and three rows that every segment end is measured from. */
enum class Column
{
    left,
    middle,
    right
};
enum class Row
{
    top,
    middle,
    bottom
};

/** A segment end: a column and a row, each moved by a multiple of the segment gap. */
struct End
{
    Column column;
    float dx;
    Row row;
    float dy;
};

// A straight stroke between two ends. The ends are relative to the cell, so one table serves every
// cell size.
struct Segment
{
    End start;
    End end;
};

constexpr Column L = Column::left, M = Column::middle, R = Column::right;
constexpr Row T = Row::top, Mid = Row::middle, B = Row::bottom;

// The index here is the bit number in a glyph's mask, so reordering the rows would scramble every
// character. The offsets pull the ends back from the corners they share, which keeps neighbouring
// strokes apart.
constexpr Segment segments[numSegments] = {
    {{L, 1.0f, T, 0.0f}, {R, -1.0f, T, 0.0f}},     // 0 top bar
    {{R, 0.0f, T, 1.0f}, {R, 0.0f, Mid, -1.0f}},   // 1 upper right
    {{R, 0.0f, Mid, 1.0f}, {R, 0.0f, B, -1.0f}},   // 2 lower right
    {{L, 1.0f, B, 0.0f}, {R, -1.0f, B, 0.0f}},     // 3 bottom bar
    {{L, 0.0f, Mid, 1.0f}, {L, 0.0f, B, -1.0f}},   // 4 lower left
    {{L, 0.0f, T, 1.0f}, {L, 0.0f, Mid, -1.0f}},   // 5 upper left
    {{L, 1.0f, Mid, 0.0f}, {M, -0.6f, Mid, 0.0f}}, // 6 middle bar, left half
    {{M, 0.6f, Mid, 0.0f}, {R, -1.0f, Mid, 0.0f}}, // 7 middle bar, right half
    {{L, 1.3f, T, 1.3f}, {M, -0.8f, Mid, -1.1f}},  // 8 upper left diagonal
    {{M, 0.0f, T, 1.0f}, {M, 0.0f, Mid, -1.0f}},   // 9 upper centre
    {{R, -1.3f, T, 1.3f}, {M, 0.8f, Mid, -1.1f}},  // 10 upper right diagonal
    {{M, -0.8f, Mid, 1.1f}, {L, 1.3f, B, -1.3f}},  // 11 lower left diagonal
    {{M, 0.0f, Mid, 1.0f}, {M, 0.0f, B, -1.0f}},   // 12 lower centre
    {{M, 0.8f, Mid, 1.1f}, {R, -1.3f, B, -1.3f}},  // 13 lower right diagonal
};

/** The columns of one cell and the rows shared by all cells. */
struct Cell
{
    float xl, xm, xr;
    float yt, ym, yb;
    // The length of one unit of End::dx and End::dy, so the spacing between segments grows with
    // the stroke width.
    float gap;

    // Resolves an end to a point before slanting. With xl = 10, yt = 14 and gap = 2, the start of
    // the top bar {L, 1, T, 0} lands at (12, 14).
    juce::Point<float> locate(const End& e) const
    {
        const auto x = e.column == Column::left ? xl : e.column == Column::middle ? xm : xr;
        const auto y = e.row == Row::top ? yt : e.row == Row::middle ? ym : yb;
        return {x + e.dx * gap, y + e.dy * gap};
    }
};

// The alpha values carry the effect: a weak glow and an even weaker ghost, an opaque segment and a
// half-transparent core that lets the red show through.
const juce::Colour glowColour{0x29ff2d1c};
const juce::Colour segmentColour{0xffff2d1c};
const juce::Colour coreColour{0x8cffd2c0};
const juce::Colour ghostColour{0x13ff2d1c};

void drawCharacters(juce::Graphics& g, const Layout& layout, const juce::String& text, int numCells)
{
    const auto sw = layout.segmentWidth;
    // Leans the glyphs' tops to the right while keeping their bottom line in place.
    const auto slant =
        juce::AffineTransform(1.0f, -0.11f, 0.11f * (13.0f + layout.glyphHeight), 0.0f, 1.0f, 0.0f);
    // The rounded caps add half the stroke width to both ends of a segment.
    const auto stroke = [](float width)
    { return juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };

    for (int i = 0; i < numCells; ++i)
    {
        const auto cw = layout.cellWidth;
        const auto xc = layout.firstCellX + static_cast<float>(i) * cw;
        Cell cell{};
        // Keeps 8 percent of the cell free at each side, and 0.6 of a stroke more so that the
        // stroke's own thickness stays within that margin.
        cell.xl = xc + 0.08f * cw + 0.6f * sw;
        cell.xr = xc + 0.92f * cw - 0.6f * sw;
        cell.xm = (cell.xl + cell.xr) * 0.5f;
        cell.yt = layout.glyphTop;
        cell.yb = layout.glyphBottom;
        cell.ym = (cell.yt + cell.yb) * 0.5f;
        // Slightly more than the half stroke taken by a rounded cap: an end moved by one gap stops
        // 0.05 sw short of the corner point.
        cell.gap = 0.55f * sw;

        // A cell beyond the end of the text gets mask 0 and shows ghosts only.
        const auto mask = i < text.length() ? segmentMask(text[i]) : 0;
        for (int k = 0; k < numSegments; ++k)
        {
            juce::Path line;
            line.startNewSubPath(cell.locate(segments[k].start));
            line.lineTo(cell.locate(segments[k].end));
            line.applyTransform(slant);

            // A lit segment is three strokes on one path, widest first; in another order the glow
            // or the red would cover the bright core.
            if ((mask & (1 << k)) != 0)
            {
                g.setColour(glowColour);
                g.strokePath(line, stroke(2.8f * sw));
                g.setColour(segmentColour);
                g.strokePath(line, stroke(sw));
                g.setColour(coreColour);
                g.strokePath(line, stroke(0.35f * sw));
            }
            else
            {
                g.setColour(ghostColour);
                g.strokePath(line, stroke(sw));
            }
        }
    }
}
} // namespace

// Searches the table from the start and returns the first match. For 'c' it finds 'C' with
// segments 0, 3, 4 and 5, so the mask is 1 + 8 + 16 + 32 = 57.
int segmentMask(juce::juce_wchar character)
{
    const auto upper = juce::CharacterFunctions::toUpperCase(character);
    for (const auto& glyph : glyphs)
        if (static_cast<juce::juce_wchar>(glyph.character) == upper)
            return glyph.mask;
    return 0;
}

juce::String displayText(const juce::String& boxText)
{
    return boxText.isEmpty() ? juce::String("--") : boxText.toUpperCase();
}

// Example for 200 x 52 and 8 characters: the window is 188 x 40, the usable width 172 and the
// glyph height 26. The cell width is the smaller of 21.5 and 16.12, the stroke about 2.1, and the
// first cell starts at about 35.5.
Layout Layout::forBox(int width, int height, int numCharacters)
{
    Layout r{};
    // The window lies 6 units inside the box on each side; draw paints it at (6, 6) and relies on
    // the same margin.
    r.windowWidth = juce::jmax(0.0f, static_cast<float>(width) - 12.0f);
    r.windowHeight = juce::jmax(0.0f, static_cast<float>(height) - 12.0f);
    // Leaves 8 units at both sides of the window, hence the 6 + 8 = 14 added to firstCellX. The 7
    // units above and below the glyphs likewise give the 13 used for the top.
    r.usableWidth = juce::jmax(0.0f, r.windowWidth - 16.0f);
    r.glyphHeight = juce::jmax(0.0f, r.windowHeight - 14.0f);
    // At least one cell, so the division below cannot be by zero.
    const auto n = static_cast<float>(juce::jmax(1, numCharacters));
    // Long texts shrink the cells to fit the width; short ones stop at 0.62 of the glyph height,
    // so that a few characters are not stretched.
    r.cellWidth = juce::jmin(r.usableWidth / n, 0.62f * r.glyphHeight);
    r.segmentWidth = juce::jmax(0.13f * r.cellWidth, 1.4f);
    // Centres the row of cells in the window.
    r.firstCellX = (r.usableWidth - n * r.cellWidth) * 0.5f + 14.0f;
    r.glyphTop = 13.0f + 0.6f * r.segmentWidth;
    r.glyphBottom = 13.0f + r.glyphHeight - 0.6f * r.segmentWidth;
    return r;
}

void draw(juce::Graphics& g, int width, int height, const juce::String& boxText)
{
    const auto W = static_cast<float>(width);
    const auto H = static_cast<float>(height);

    // This light outline sits one unit lower than the black bezel painted over it, so it shows
    // mainly as a lit lower edge.
    g.setColour(juce::Colour(0x26ffffff));
    g.drawRoundedRectangle(1.0f, 2.0f, juce::jmax(0.0f, W - 2.0f), juce::jmax(0.0f, H - 2.0f), 4.0f, 1.2f);
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(1.0f, 1.0f, juce::jmax(0.0f, W - 2.0f), juce::jmax(0.0f, H - 2.0f), 4.0f);

    const auto text = displayText(boxText);
    const auto numCells = juce::jmax(1, text.length());
    const auto layout = Layout::forBox(width, height, numCells);
    const auto ww = layout.windowWidth;
    const auto wh = layout.windowHeight;

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1f0504), 6.0f, 6.0f, juce::Colour(0xff0b0101),
                                           6.0f, 6.0f + wh, false));
    g.fillRoundedRectangle(6.0f, 6.0f, ww, wh, 2.0f);

    // Must come before the scan lines, inner shadow and sheen, which are translucent and lie over
    // the characters.
    drawCharacters(g, layout, text, numCells);

    if (ww > 0.0f)
    {
        g.setColour(juce::Colour(0x2e000000));
        for (int row = 0;; ++row)
        {
            // A dark line on every second unit from 7 on. A window 40 high gets 20 lines, the last
            // at y = 45.
            const auto y = 7.0f + 2.0f * static_cast<float>(row);
            if (y >= wh + 6.0f)
                break;
            g.fillRect(6.0f, y, ww, 1.0f);
        }
    }

    // Each outline moves in by 0.5 at the sides and 1.1 at the top, while its bottom moves by only
    // 0.1, so the shadow builds up under the upper edge.
    g.setColour(juce::Colour(0x4c000000));
    for (int i = 0; i < 4; ++i)
    {
        const auto fi = static_cast<float>(i);
        g.drawRoundedRectangle(6.0f + 0.5f * fi, 6.0f + 1.1f * fi, juce::jmax(0.0f, ww - fi),
                               juce::jmax(0.0f, wh - fi), 2.0f, 1.0f);
    }

    // The glass sheen fades from the upper left corner and covers the upper half of the window
    // only.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x1affffff), 6.0f, 6.0f, juce::Colour(0x00ffffff),
                                           6.0f + 0.4f * ww, 6.0f + wh, false));
    g.fillRect(6.0f, 6.0f, ww, juce::jmax(0.0f, 0.5f * wh));
}
} // namespace SegmentDisplay
