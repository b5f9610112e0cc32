#include "ArrayBuilder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "MxArray.h"
#include "host/engine/HostError.h"

namespace wenlox::host {

namespace {

// MATLAB's conversion to an integer class: nearest, halves away from zero,
// saturated, NaN to 0.
template <typename T>
T toInteger(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(rounded);
}

template <typename T>
void storeAll(unsigned char* bytes, const std::vector<double>& values, T (*convert)(double)) {
    for (size_t i = 0; i < values.size(); ++i) {
        T element = convert(values[i]);
        std::memcpy(bytes + i * sizeof(T), &element, sizeof(T));
    }
}

double asDouble(double v) { return v; }
float asSingle(double v) { return static_cast<float>(v); }
uint8_t asLogical(double v) { return v != 0 ? 1 : 0; }

void storeConverted(mxClassID classId, unsigned char* bytes, const std::vector<double>& values) {
    switch (classId) {
    case mxDOUBLE_CLASS:
        storeAll(bytes, values, asDouble);
        break;
    case mxSINGLE_CLASS:
        storeAll(bytes, values, asSingle);
        break;
    case mxLOGICAL_CLASS:
        storeAll(bytes, values, asLogical);
        break;
    case mxINT8_CLASS:
        storeAll(bytes, values, toInteger<int8_t>);
        break;
    case mxUINT8_CLASS:
        storeAll(bytes, values, toInteger<uint8_t>);
        break;
    case mxINT16_CLASS:
        storeAll(bytes, values, toInteger<int16_t>);
        break;
    case mxUINT16_CLASS:
        storeAll(bytes, values, toInteger<uint16_t>);
        break;
    case mxINT32_CLASS:
        storeAll(bytes, values, toInteger<int32_t>);
        break;
    case mxUINT32_CLASS:
        storeAll(bytes, values, toInteger<uint32_t>);
        break;
    case mxINT64_CLASS:
        storeAll(bytes, values, toInteger<int64_t>);
        break;
    case mxUINT64_CLASS:
        storeAll(bytes, values, toInteger<uint64_t>);
        break;
    default:
        break;
    }
}

mxArray* buildSparse(const ArrayValue& value, const std::string& what) {
    if (value.classId != mxDOUBLE_CLASS || value.dims.size() != 2) {
        throw HostError("build", what, "a sparse array must be a two-dimensional double array");
    }
    size_t rows = value.dims[0], columns = value.dims[1];
    size_t stored = 0;
    for (size_t i = 0; i < value.real.size(); ++i)
        if (value.real[i] != 0 || (!value.imag.empty() && value.imag[i] != 0)) ++stored;
    mxArray* array = mxCreateSparse(rows, columns, stored, value.imag.empty() ? mxREAL : mxCOMPLEX);
    size_t next = 0;
    for (size_t column = 0; column < columns; ++column) {
        array->jc[column] = next;
        for (size_t row = 0; row < rows; ++row) {
            size_t i = column * rows + row;
            double im = value.imag.empty() ? 0 : value.imag[i];
            if (value.real[i] == 0 && im == 0) continue;
            array->ir[next] = row;
            std::memcpy(array->realData.data() + next * sizeof(double), &value.real[i],
                        sizeof(double));
            if (!value.imag.empty())
                std::memcpy(array->imagData.data() + next * sizeof(double), &im, sizeof(double));
            ++next;
        }
    }
    array->jc[columns] = next;
    return array;
}

}  // namespace

OwnedArray buildArray(const ArrayValue& value, const std::string& what) {
    if (value.classId == mxCHAR_CLASS) return OwnedArray(mxCreateString(value.text.c_str()));
    if (elementSize(value.classId) == 0) {
        throw HostError("build", what, "arrays of this class cannot be built");
    }
    size_t count = elementCount(value.dims);
    if (value.real.size() != count) {
        throw HostError("build", what,
                        "the dimensions call for " + std::to_string(count) + " elements but " +
                            std::to_string(value.real.size()) + " are given");
    }
    bool complex = !value.imag.empty();
    if (complex && value.imag.size() != count) {
        throw HostError("build", what,
                        "the imaginary part has " + std::to_string(value.imag.size()) +
                            " elements, the real part " + std::to_string(count));
    }
    if (complex && !(value.classId >= mxDOUBLE_CLASS && value.classId <= mxUINT64_CLASS)) {
        throw HostError("build", what, "only numeric arrays can be complex");
    }
    if (value.sparse) return OwnedArray(buildSparse(value, what));
    OwnedArray array(mxCreateNumericArray(value.dims.size(), value.dims.data(), value.classId,
                                          complex ? mxCOMPLEX : mxREAL));
    storeConverted(value.classId, array->realData.data(), value.real);
    if (complex) storeConverted(value.classId, array->imagData.data(), value.imag);
    return array;
}

std::vector<double> realDataAsDoubles(const mxArray* array) {
    std::vector<double> values;
    if (array->classId == mxCHAR_CLASS || array->sparse) return values;
    size_t size = elementSize(array->classId);
    if (size == 0) return values;
    size_t count = array->realData.size() / size;
    values.reserve(count);
    for (size_t i = 0; i < count; ++i)
        values.push_back(elementAsDouble(array->classId, array->realData.data() + i * size));
    return values;
}

}  // namespace wenlox::host
