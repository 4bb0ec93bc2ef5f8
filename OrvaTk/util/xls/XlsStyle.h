// Cell styles of a workbook: font, number format, alignment, borders and fill.
#pragma once

#include <cstdint>
#include <string>

namespace orva::xls {

// Palette indexes of the default palette.
namespace colour {
constexpr int kBlack = 0x08, kWhite = 0x09, kRed = 0x0A, kGrey25 = 0x16;
constexpr int kAutoPattern = 0x40, kAutoBackground = 0x41, kAutoBorder = 0x40;
}  // namespace colour

enum class HAlign : std::uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };
enum class VAlign : std::uint8_t { Top = 0, Centre = 1, Bottom = 2 };
enum class Line : std::uint8_t { None = 0, Thin = 1, Medium = 2, Dashed = 3, Dotted = 4, Thick = 5 };
enum class Fill : std::uint8_t { None = 0, Solid = 1 };

struct Font {
    std::string name = "Arial";
    int height = 200;  // twips (1/20 pt)
    bool bold = false;
    bool italic = false;
    bool operator==(const Font& o) const {
        return name == o.name && height == o.height && bold == o.bold && italic == o.italic;
    }
};

struct Borders {
    Line left = Line::None, right = Line::None, top = Line::None, bottom = Line::None;
    int colour = colour::kAutoBorder;
    bool operator==(const Borders& o) const {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom && colour == o.colour;
    }
};

struct CellStyle {
    Font font;
    std::string numFormat = "General";
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    Borders borders;
    Fill fill = Fill::None;
    int patternColour = colour::kAutoPattern;
    int backgroundColour = colour::kAutoBackground;
    bool operator==(const CellStyle& o) const {
        return font == o.font && numFormat == o.numFormat && hAlign == o.hAlign && vAlign == o.vAlign &&
               wrap == o.wrap && borders == o.borders && fill == o.fill && patternColour == o.patternColour &&
               backgroundColour == o.backgroundColour;
    }
};

// Index of a cell XF record: what a cell refers to for its style.
using StyleId = std::uint16_t;

}  // namespace orva::xls
