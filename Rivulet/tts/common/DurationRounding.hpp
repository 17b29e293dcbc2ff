// Whole frames from a predicted duration as the publishers' networks were run when they were
// trained and checked: to the nearest integer, an exact half to the even neighbour (1.5 and
// 2.5 both give 2). Stateless.
#pragma once

namespace rivulet::DurationRounding {

// NaN and infinities come back unchanged; callers refuse them first.
double halfToEven(double value);

}  // namespace rivulet::DurationRounding
