// The layout behind mxArray. Private to the host library.
#pragma once

#include <cstddef>
#include <vector>

#include "matrix.h"

struct mxArray_tag {
    mxClassID classId = mxDOUBLE_CLASS;
    std::vector<mwSize> dims{0, 0};
    bool complex = false;
    bool sparse = false;
    // Full arrays: one element per entry, column-major. Sparse arrays: nzmax
    // stored values, with ir (row of each value) and jc (n + 1 column starts).
    std::vector<unsigned char> realData;
    std::vector<unsigned char> imagData;
    std::vector<mwIndex> ir;
    std::vector<mwIndex> jc;
};

namespace wenlox::host {

size_t elementSize(mxClassID classId);
size_t elementCount(const std::vector<mwSize>& dims);
// One element of a full array's data, of the given class, as a double.
double elementAsDouble(mxClassID classId, const unsigned char* bytes);

}  // namespace wenlox::host
