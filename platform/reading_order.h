// The order in which a screen reader should meet a window's controls: as the
// window reads, top to bottom and, within a row, left to right. It need not be
// the order they are created in, which stays as the definition lists it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <span>
#include <vector>

#include "platform/gui.h"

namespace platform {

// Whether a control placed at first is read before one placed at second:
// the higher one first, and within a row the one further left.
inline bool readsBefore(const Rect& first, const Rect& second) {
    return first.top != second.top ? first.top < second.top : first.left < second.left;
}

// Indexes into controls, in reading order. Controls at the same place keep
// their definition order.
inline std::vector<std::size_t> readingOrder(std::span<const ControlSpec> controls) {
    std::vector<std::size_t> order(controls.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [controls](std::size_t a, std::size_t b) {
        return readsBefore(controls[a].place, controls[b].place);
    });
    return order;
}

}  // namespace platform
