// Float to integer conversion that is defined for every input: NaN gives 0, values beyond the
// target type's range give its minimum or maximum, everything else truncates toward zero as a
// plain cast does. Data read from files and peers can hold any bit pattern, so every
// conversion of such a value goes through here.
#pragma once

#include <limits>
#include <type_traits>

template <class T> constexpr T Saturating_Cast(double v) {
    static_assert(std::is_integral_v<T>, "integer targets only");
    if (!(v == v))
        return T(0);
    if (v <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (v >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(v);
}
