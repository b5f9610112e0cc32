// Turns the model's array descriptions into mxArrays.
#pragma once

#include <memory>
#include <string>

#include "host/engine/Model.h"

namespace wenlox::host {

struct ArrayDestroyer {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
// An mxArray that the host created and destroys with its owner.
using OwnedArray = std::unique_ptr<mxArray, ArrayDestroyer>;

// Throws HostError, naming the array as `what`, when the description is
// inconsistent (data that do not fill the dimensions, a complex or sparse
// array of a class that cannot be).
OwnedArray buildArray(const ArrayValue& value, const std::string& what);

// The real part of an array's data as doubles (empty for char and sparse).
std::vector<double> realDataAsDoubles(const mxArray* array);

}  // namespace wenlox::host
