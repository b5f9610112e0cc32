// Turns the model's array descriptions into mxArrays.
#pragma once

#include <string>

#include "engine/Model.h"

namespace wenlox::host {

// Null, with the reason in error, when the description is inconsistent (data
// that do not fill the dimensions, a complex or sparse array of a class that
// cannot be).
mxArray* buildArray(const ArrayValue& value, std::string& error);

// The real part of an array's data as doubles (empty for char and sparse).
std::vector<double> realDataAsDoubles(const mxArray* array);

}  // namespace wenlox::host
