// The eight 16 by 16 images of the news window's tree and list, drawn
// here: filter, headline caught by a filter, category, headline, the
// "Bookmarks" node, closed folder, open folder, the "Search" node (in the
// order of ZuvuImage).
#pragma once

#include "platform/ui/ImageList.h"

namespace tw::zuvu {

void BuildZuvuImages(CImageList& images);

} // namespace tw::zuvu
