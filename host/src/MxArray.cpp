// The array operations of the host (libmx's part).
#include "MxArray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Utf8.h"

namespace wenlox::host {

size_t elementSize(mxClassID classId) {
    switch (classId) {
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
        return 1;
    case mxCHAR_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
        return 2;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
        return 4;
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
        return 8;
    default:
        return 0;
    }
}

size_t elementCount(const std::vector<mwSize>& dims) {
    size_t count = 1;
    for (mwSize d : dims) count *= d;
    return count;
}

namespace {

template <typename T>
double loadAs(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<double>(value);
}

}  // namespace

double elementAsDouble(mxClassID classId, const unsigned char* bytes) {
    switch (classId) {
    case mxDOUBLE_CLASS:
        return loadAs<double>(bytes);
    case mxSINGLE_CLASS:
        return loadAs<float>(bytes);
    case mxLOGICAL_CLASS:
        return loadAs<uint8_t>(bytes);
    case mxCHAR_CLASS:
        return loadAs<uint16_t>(bytes);
    case mxINT8_CLASS:
        return loadAs<int8_t>(bytes);
    case mxUINT8_CLASS:
        return loadAs<uint8_t>(bytes);
    case mxINT16_CLASS:
        return loadAs<int16_t>(bytes);
    case mxUINT16_CLASS:
        return loadAs<uint16_t>(bytes);
    case mxINT32_CLASS:
        return loadAs<int32_t>(bytes);
    case mxUINT32_CLASS:
        return loadAs<uint32_t>(bytes);
    case mxINT64_CLASS:
        return loadAs<int64_t>(bytes);
    case mxUINT64_CLASS:
        return loadAs<uint64_t>(bytes);
    default:
        return 0;
    }
}

}  // namespace wenlox::host

using wenlox::host::elementAsDouble;
using wenlox::host::elementCount;
using wenlox::host::elementSize;

namespace {

bool isNumericClass(mxClassID classId) {
    return classId >= mxDOUBLE_CLASS && classId <= mxUINT64_CLASS;
}

// Trailing singleton dimensions beyond the second are dropped, as MATLAB does.
std::vector<mwSize> normalizedDims(mwSize ndim, const mwSize* dims) {
    std::vector<mwSize> result(dims, dims + ndim);
    while (result.size() > 2 && result.back() == 1) result.pop_back();
    while (result.size() < 2) result.push_back(result.empty() ? 0 : 1);
    return result;
}

mxArray* createFull(std::vector<mwSize> dims, mxClassID classId, mxComplexity complexity) {
    size_t size = elementSize(classId);
    if (size == 0) return nullptr;
    auto* array = new mxArray_tag;
    array->classId = classId;
    array->dims = std::move(dims);
    array->complex = complexity == mxCOMPLEX;
    array->realData.assign(elementCount(array->dims) * size, 0);
    if (array->complex) array->imagData.assign(array->realData.size(), 0);
    return array;
}

void* dataOrNull(const std::vector<unsigned char>& data) {
    return data.empty() ? nullptr : const_cast<unsigned char*>(data.data());
}

}  // namespace

extern "C" {

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                              mxComplexity complexity) {
    if (!isNumericClass(classid) && complexity == mxCOMPLEX) return nullptr;
    return createFull(normalizedDims(ndim, dims), classid, complexity);
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity complexity) {
    mwSize dims[2] = {m, n};
    return mxCreateNumericArray(2, dims, classid, complexity);
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
    return mxCreateNumericMatrix(m, n, mxDOUBLE_CLASS, complexity);
}

mxArray* mxCreateDoubleScalar(double value) {
    mxArray* array = mxCreateDoubleMatrix(1, 1, mxREAL);
    std::memcpy(array->realData.data(), &value, sizeof value);
    return array;
}

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) {
    return createFull({m, n}, mxLOGICAL_CLASS, mxREAL);
}

mxArray* mxCreateLogicalScalar(bool value) {
    mxArray* array = mxCreateLogicalMatrix(1, 1);
    array->realData[0] = value ? 1 : 0;
    return array;
}

mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims) {
    return createFull(normalizedDims(ndim, dims), mxCHAR_CLASS, mxREAL);
}

mxArray* mxCreateString(const char* text) {
    std::u16string units = wenlox::host::utf8ToUtf16(text != nullptr ? text : "");
    // An empty text is a 0x0 char array, a non-empty one a row.
    mwSize dims[2] = {units.empty() ? 0u : 1u, units.size()};
    mxArray* array = mxCreateCharArray(2, dims);
    if (!units.empty()) std::memcpy(array->realData.data(), units.data(), units.size() * 2);
    return array;
}

mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity) {
    if (nzmax == 0) nzmax = 1;
    auto* array = new mxArray_tag;
    array->classId = mxDOUBLE_CLASS;
    array->dims = {m, n};
    array->sparse = true;
    array->complex = complexity == mxCOMPLEX;
    array->realData.assign(nzmax * sizeof(double), 0);
    if (array->complex) array->imagData.assign(array->realData.size(), 0);
    array->ir.assign(nzmax, 0);
    array->jc.assign(n + 1, 0);
    return array;
}

mxArray* mxDuplicateArray(const mxArray* array) {
    return array != nullptr ? new mxArray_tag(*array) : nullptr;
}

void mxDestroyArray(mxArray* array) { delete array; }

mxClassID mxGetClassID(const mxArray* array) { return array->classId; }

const char* mxGetClassName(const mxArray* array) {
    switch (array->classId) {
    case mxCELL_CLASS:
        return "cell";
    case mxSTRUCT_CLASS:
        return "struct";
    case mxLOGICAL_CLASS:
        return "logical";
    case mxCHAR_CLASS:
        return "char";
    case mxDOUBLE_CLASS:
        return "double";
    case mxSINGLE_CLASS:
        return "single";
    case mxINT8_CLASS:
        return "int8";
    case mxUINT8_CLASS:
        return "uint8";
    case mxINT16_CLASS:
        return "int16";
    case mxUINT16_CLASS:
        return "uint16";
    case mxINT32_CLASS:
        return "int32";
    case mxUINT32_CLASS:
        return "uint32";
    case mxINT64_CLASS:
        return "int64";
    case mxUINT64_CLASS:
        return "uint64";
    case mxFUNCTION_CLASS:
        return "function_handle";
    default:
        return "unknown";
    }
}

bool mxIsNumeric(const mxArray* array) { return isNumericClass(array->classId); }
bool mxIsLogical(const mxArray* array) { return array->classId == mxLOGICAL_CLASS; }
bool mxIsChar(const mxArray* array) { return array->classId == mxCHAR_CLASS; }
bool mxIsDouble(const mxArray* array) { return array->classId == mxDOUBLE_CLASS; }
bool mxIsSingle(const mxArray* array) { return array->classId == mxSINGLE_CLASS; }
bool mxIsEmpty(const mxArray* array) { return elementCount(array->dims) == 0; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }
bool mxIsComplex(const mxArray* array) { return array->complex; }

size_t mxGetM(const mxArray* array) { return array->dims[0]; }

size_t mxGetN(const mxArray* array) {
    size_t n = 1;
    for (size_t i = 1; i < array->dims.size(); ++i) n *= array->dims[i];
    return n;
}

mwSize mxGetNumberOfDimensions(const mxArray* array) { return array->dims.size(); }
const mwSize* mxGetDimensions(const mxArray* array) { return array->dims.data(); }
size_t mxGetNumberOfElements(const mxArray* array) { return elementCount(array->dims); }
size_t mxGetElementSize(const mxArray* array) { return elementSize(array->classId); }

// As MATLAB's typed accessors: null for an array of another class, and for
// an array with no data.
double* mxGetPr(const mxArray* array) {
    if (array->classId != mxDOUBLE_CLASS) return nullptr;
    return static_cast<double*>(dataOrNull(array->realData));
}

double* mxGetPi(const mxArray* array) {
    if (array->classId != mxDOUBLE_CLASS) return nullptr;
    return static_cast<double*>(dataOrNull(array->imagData));
}

void* mxGetData(const mxArray* array) { return dataOrNull(array->realData); }
void* mxGetImagData(const mxArray* array) { return dataOrNull(array->imagData); }

mxLogical* mxGetLogicals(const mxArray* array) {
    if (array->classId != mxLOGICAL_CLASS) return nullptr;
    return static_cast<mxLogical*>(dataOrNull(array->realData));
}

mxChar* mxGetChars(const mxArray* array) {
    if (array->classId != mxCHAR_CLASS) return nullptr;
    return static_cast<mxChar*>(dataOrNull(array->realData));
}

mwIndex* mxGetIr(const mxArray* array) {
    return array->sparse ? const_cast<mwIndex*>(array->ir.data()) : nullptr;
}

mwIndex* mxGetJc(const mxArray* array) {
    return array->sparse ? const_cast<mwIndex*>(array->jc.data()) : nullptr;
}

mwSize mxGetNzmax(const mxArray* array) { return array->sparse ? array->ir.size() : 0; }

// The first real element; for a sparse array the first stored value, which is
// 0 when nothing is stored; 0 for an empty array.
double mxGetScalar(const mxArray* array) {
    if (array->sparse) {
        if (array->jc.back() == 0) return 0;
        return elementAsDouble(mxDOUBLE_CLASS, array->realData.data());
    }
    if (array->realData.empty()) return 0;
    return elementAsDouble(array->classId, array->realData.data());
}

// Characters are read in column-major order, as MATLAB reads a char matrix.
char* mxArrayToString(const mxArray* array) {
    if (array == nullptr || array->classId != mxCHAR_CLASS) return nullptr;
    std::u16string units(array->realData.size() / 2, u'\0');
    if (!units.empty()) std::memcpy(&units[0], array->realData.data(), units.size() * 2);
    std::string text = wenlox::host::utf16ToUtf8(units);
    char* copy = static_cast<char*>(mxMalloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Returns 0 on success, 1 when the array is no text or the text was cut to fit.
int mxGetString(const mxArray* array, char* buffer, mwSize length) {
    if (buffer == nullptr || length == 0) return 1;
    char* text = mxArrayToString(array);
    if (text == nullptr) {
        buffer[0] = '\0';
        return 1;
    }
    size_t size = std::strlen(text);
    bool fits = size < length;
    size_t copied = fits ? size : length - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    mxFree(text);
    return fits ? 0 : 1;
}

void* mxMalloc(mwSize size) { return std::malloc(size == 0 ? 1 : size); }
void* mxCalloc(mwSize count, mwSize size) {
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}
void mxFree(void* pointer) { std::free(pointer); }

}  // extern "C"
