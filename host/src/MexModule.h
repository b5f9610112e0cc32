#pragma once

#include <memory>
#include <string>

#include "host/engine/Engine.h"
#include "matrix.h"

namespace wenlox::host {

class DynamicLibrary;

using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

class MexModule {
public:
    std::string path;
    MexFunction entry = nullptr;
    std::unique_ptr<DynamicLibrary> library;
    ~MexModule();
};

}  // namespace wenlox::host
