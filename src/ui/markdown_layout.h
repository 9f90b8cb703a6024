#pragma once

// Block layout of a parsed markdown document. Internal to src/ui.

#include <cmark-gfm.h>

#include <string>
#include <vector>

#include "ui/markdown.h"

namespace tavrilo::ui::md {

// The document's blocks as rendered lines of at most `width` cells each,
// blank lines between blocks, no margin.
std::vector<std::string> LayOut(cmark_node* document, MarkdownStyle style, size_t width);

}  // namespace tavrilo::ui::md
