#pragma once

#include <QString>

namespace vantrel {

// A resource file (logo, help document) by its path inside the resource folder: the folder
// named by VANTREL_RESOURCE_DIR, else the installed one beside the program (../share/vantrel),
// else the working directory, where a program run from a checkout finds them.
QString resource_path(const QString& rel_path);

}  // namespace vantrel
