/*
 * Single-precision circle constants; twoPi is derived from pi so both agree.
 */
#pragma once

namespace qs
{
inline constexpr float pi = 3.14159265358979323846f;
inline constexpr float twoPi = 2.0f * pi;
} // namespace qs
