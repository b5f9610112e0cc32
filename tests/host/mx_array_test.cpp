#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "matrix.h"

namespace {

using ::testing::HasSubstr;

struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

struct TextDeleter {
    void operator()(char* text) const { mxFree(text); }
};
using Text = std::unique_ptr<char, TextDeleter>;

struct ClassCase {
    mxClassID classId;
    bool numeric, logical, isChar, isDouble;
    size_t elementSize;
};

class ClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassTest, ClassTestsFollowTheClass) {
    const ClassCase& c = GetParam();
    Array array(c.classId == mxLOGICAL_CLASS ? mxCreateLogicalMatrix(1, 2)
                : c.classId == mxCHAR_CLASS  ? mxCreateString("ab")
                                             : mxCreateNumericMatrix(1, 2, c.classId, mxREAL));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(mxGetClassID(array.get()), c.classId);
    EXPECT_EQ(mxIsNumeric(array.get()), c.numeric);
    EXPECT_EQ(mxIsLogical(array.get()), c.logical);
    EXPECT_EQ(mxIsChar(array.get()), c.isChar);
    EXPECT_EQ(mxIsDouble(array.get()), c.isDouble);
    EXPECT_EQ(mxGetElementSize(array.get()), c.elementSize);
    EXPECT_EQ(mxGetNumberOfElements(array.get()), 2u);
    // Only double arrays have double data.
    EXPECT_EQ(mxGetPr(array.get()) != nullptr, c.isDouble);
}

INSTANTIATE_TEST_SUITE_P(Mx, ClassTest,
                         ::testing::Values(ClassCase{mxDOUBLE_CLASS, true, false, false, true, 8},
                                           ClassCase{mxSINGLE_CLASS, true, false, false, false, 4},
                                           ClassCase{mxLOGICAL_CLASS, false, true, false, false, 1},
                                           ClassCase{mxCHAR_CLASS, false, false, true, false, 2},
                                           ClassCase{mxINT8_CLASS, true, false, false, false, 1},
                                           ClassCase{mxUINT8_CLASS, true, false, false, false, 1},
                                           ClassCase{mxINT16_CLASS, true, false, false, false, 2},
                                           ClassCase{mxUINT16_CLASS, true, false, false, false, 2},
                                           ClassCase{mxINT32_CLASS, true, false, false, false, 4},
                                           ClassCase{mxUINT32_CLASS, true, false, false, false, 4},
                                           ClassCase{mxINT64_CLASS, true, false, false, false, 8},
                                           ClassCase{mxUINT64_CLASS, true, false, false, false,
                                                     8}));

TEST(MxShape, EmptyWhenAnyDimensionIsZero) {
    struct Case {
        mwSize m, n;
        bool empty;
    };
    for (Case c : {Case{0, 0, true}, Case{1, 0, true}, Case{0, 3, true}, Case{1, 1, false},
                   Case{2, 3, false}}) {
        Array array(mxCreateDoubleMatrix(c.m, c.n, mxREAL));
        EXPECT_EQ(mxIsEmpty(array.get()), c.empty) << c.m << "x" << c.n;
        EXPECT_EQ(mxGetM(array.get()), c.m);
        EXPECT_EQ(mxGetN(array.get()), c.n);
        EXPECT_EQ(mxGetNumberOfElements(array.get()), c.m * c.n);
    }
}

TEST(MxShape, TrailingSingletonDimensionsAreDropped) {
    mwSize dims[4] = {2, 3, 1, 1};
    Array array(mxCreateNumericArray(4, dims, mxDOUBLE_CLASS, mxREAL));
    EXPECT_EQ(mxGetNumberOfDimensions(array.get()), 2u);
    mwSize dims3[3] = {2, 3, 4};
    Array cube(mxCreateNumericArray(3, dims3, mxDOUBLE_CLASS, mxREAL));
    EXPECT_EQ(mxGetN(cube.get()), 12u);
}

TEST(MxComplexity, ComplexArraysCarryAnImaginaryPart) {
    Array real(mxCreateDoubleMatrix(1, 1, mxREAL));
    Array complex(mxCreateDoubleMatrix(1, 1, mxCOMPLEX));
    EXPECT_FALSE(mxIsComplex(real.get()));
    EXPECT_EQ(mxGetPi(real.get()), nullptr);
    EXPECT_TRUE(mxIsComplex(complex.get()));
    ASSERT_NE(mxGetPi(complex.get()), nullptr);
    mxGetPr(complex.get())[0] = 3;
    mxGetPi(complex.get())[0] = 4;
    EXPECT_EQ(mxGetScalar(complex.get()), 3);  // the real part
}

TEST(MxSparsity, SparseArraysKeepTheirStoredValues) {
    Array sparse(mxCreateSparse(3, 2, 2, mxREAL));
    EXPECT_TRUE(mxIsSparse(sparse.get()));
    EXPECT_TRUE(mxIsDouble(sparse.get()));
    EXPECT_EQ(mxGetNumberOfElements(sparse.get()), 6u);
    EXPECT_EQ(mxGetScalar(sparse.get()), 0);  // nothing stored yet
    mxGetPr(sparse.get())[0] = 7;
    mxGetIr(sparse.get())[0] = 2;
    mxGetJc(sparse.get())[1] = 1;
    mxGetJc(sparse.get())[2] = 1;
    EXPECT_EQ(mxGetScalar(sparse.get()), 7);
    Array full(mxCreateDoubleMatrix(3, 2, mxREAL));
    EXPECT_FALSE(mxIsSparse(full.get()));
    EXPECT_EQ(mxGetIr(full.get()), nullptr);
}

TEST(MxScalar, FirstElementAsDoubleForEveryClass) {
    Array int32(mxCreateNumericMatrix(1, 2, mxINT32_CLASS, mxREAL));
    static_cast<int*>(mxGetData(int32.get()))[0] = -5;
    EXPECT_EQ(mxGetScalar(int32.get()), -5);
    Array single(mxCreateNumericMatrix(1, 1, mxSINGLE_CLASS, mxREAL));
    static_cast<float*>(mxGetData(single.get()))[0] = 0.1f;
    EXPECT_EQ(mxGetScalar(single.get()), static_cast<double>(0.1f));
    Array logical(mxCreateLogicalScalar(true));
    EXPECT_EQ(mxGetScalar(logical.get()), 1);
    Array text(mxCreateString("A"));
    EXPECT_EQ(mxGetScalar(text.get()), 65);
    Array empty(mxCreateDoubleMatrix(0, 0, mxREAL));
    EXPECT_EQ(mxGetScalar(empty.get()), 0);
    EXPECT_EQ(mxGetPr(empty.get()), nullptr);
}

TEST(MxText, StringRoundTrip) {
    for (const char* text :
         {"", "cube", "name with spaces", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80"}) {
        Array array(mxCreateString(text));
        EXPECT_TRUE(mxIsChar(array.get()));
        Text back(mxArrayToString(array.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back.get(), text);
    }
}

TEST(MxText, OneCharacterPerUtf16Unit) {
    Array ascii(mxCreateString("abc"));
    EXPECT_EQ(mxGetN(ascii.get()), 3u);
    Array accented(mxCreateString("\xC3\xA9"));  // one character, two UTF-8 bytes
    EXPECT_EQ(mxGetN(accented.get()), 1u);
    Array empty(mxCreateString(""));
    EXPECT_TRUE(mxIsEmpty(empty.get()));
}

TEST(MxText, CharMatrixReadsColumnByColumn) {
    mwSize dims[2] = {2, 2};
    Array matrix(mxCreateCharArray(2, dims));
    const char16_t columnMajor[] = u"acbd";  // rows "ab" and "cd"
    std::memcpy(mxGetChars(matrix.get()), columnMajor, 8);
    Text text(mxArrayToString(matrix.get()));
    EXPECT_STREQ(text.get(), "acbd");
}

TEST(MxText, NoStringFromOtherClasses) {
    Array number(mxCreateDoubleScalar(1));
    EXPECT_EQ(mxArrayToString(number.get()), nullptr);
}

TEST(MxText, GetStringReportsCutText) {
    Array array(mxCreateString("abcdef"));
    char buffer[4];
    EXPECT_EQ(mxGetString(array.get(), buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "abc");
    char large[16];
    EXPECT_EQ(mxGetString(array.get(), large, sizeof large), 0);
    EXPECT_STREQ(large, "abcdef");
}

TEST(MxText, InvalidUtf8BecomesReplacementCharacters) {
    Array array(
        mxCreateString("a\xFF"
                       "b"));
    Text text(mxArrayToString(array.get()));
    EXPECT_STREQ(text.get(),
                 "a\xEF\xBF\xBD"
                 "b");
}

}  // namespace
