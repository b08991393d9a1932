#pragma once

#include "internal/embed/file_tree.h"

namespace qb::migrations {

// The files of migrations/, compiled into the program (paths "migrations/<name>").
const qb::embed::FileTree& Files();

}  // namespace qb::migrations
