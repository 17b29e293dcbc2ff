// The short names the pages' sources are written with. For a page's source only: it brings
// them into namespace quedra.
#pragma once

#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/PageParts.hpp"

namespace quedra {

using Brand::Tone;
namespace type = Brand::WindowType;
using page_parts::stack;
using page_parts::text;

}  // namespace quedra
