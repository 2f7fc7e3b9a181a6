#pragma once
// A point argument of a drawing operation, before the coordinate rule.

#include "screen/types.hpp"

#include <optional>

namespace ormit {

struct PointArg {
    SingleReal x = 0.0F;
    SingleReal y = 0.0F;
    bool relative = false;
};

constexpr PointArg at(SingleReal x, SingleReal y) { return PointArg { x, y, false }; }
constexpr PointArg step(SingleReal x, SingleReal y) { return PointArg { x, y, true }; }

using OptionalReal = std::optional<SingleReal>;

} // namespace ormit
