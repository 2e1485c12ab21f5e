#pragma once

#include <QString>

#include "Colour.h"

// "#RRGGBB" with upper-case hexadecimal digits.
QString ColorToHtmlHex(const Colour& color);
