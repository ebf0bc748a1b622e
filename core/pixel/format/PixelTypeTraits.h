#pragma once
// Which family a pixel type belongs to, for code written once over all of them.

#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/RctPixelType.h"
#include "core/pixel/format/YuvPixelTypes.h"

#include <type_traits>

namespace vx::sys::pixel {

template <class T> struct IsPackedType : std::false_type {};
template <class Base> struct IsPackedType<PixTypeHelper<Base>> : std::true_type {};
template <class T> inline constexpr bool isPackedType = IsPackedType<T>::value;

template <class T> struct Is420Type : std::false_type {};
template <class Base> struct Is420Type<PixType420<Base>> : std::true_type {};
template <class T> inline constexpr bool is420Type = Is420Type<T>::value;

template <class T>
inline constexpr bool isRctType = std::is_same_v<T, PixTypePlanar<PixTypeRctBase>>;
template <class T> inline constexpr bool isYuyvType = std::is_same_v<T, PixTypeYuyv>;

template <class T, class Base>
inline constexpr bool isPackedOf = std::is_same_v<T, PixTypeHelper<Base>>;

// The two types that hold exactly the bits the other drops.
template <class Src, class Dst>
inline constexpr bool
    areComplementary = (isPackedOf<Src, PixType565Base> && isPackedOf<Dst, PixType323Base>) ||
                       (isPackedOf<Src, PixType323Base> && isPackedOf<Dst, PixType565Base>);

} // namespace vx::sys::pixel
