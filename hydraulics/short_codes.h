#pragma once

#include <QRegularExpression>

#include "hydraulics/fittings.h"

namespace vantrel {

// One piece of the fittings text: a built-in code, optionally a count. Built once from the
// built-in codes, longest first, so that a loaded codebook never widens it.
const QRegularExpression& SHORT_FIT_RE();

}  // namespace vantrel
