/*
 * Multiplies a count by the environment's scale, else the build's, raising a fraction below one to
 * 1.
 */
#include "property_scale.h"

#include <algorithm>
#include <cstdlib>

std::size_t scaled(std::size_t count)
{
    double scale = PROPERTY_SCALE;
    if (const char* setting = std::getenv("PROPERTY_SCALE")) scale = std::atof(setting);
    return std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(count) * scale));
}
