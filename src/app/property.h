#pragma once
// The property names that commands read and set on live controls, and the values they take.
#include "forms/colour.h"

#include <QString>

#include <variant>

enum class Property {
    caption,
    text,
    background_colour,
    text_colour,
    colour,
    allow_transparent,
    content,
    style_sheet,
    mode,
    file_name,
};
using PropertyValue = std::variant<QString, Colour, int, bool>;
