// Model files: JSON with a stop time and a list of wenlox blocks.
//
// {
//   "stopTime": 10,                       (a number, or "inf")
//   "shared": {"BlockCounter": 0},        (optional: arrays shared by name)
//   "blocks": [
//     {"parameters": {"SamplePeriod": 0.1, "HostAddress": "127.0.0.1", "Port": 5000,
//                     "MeshName": "cube", "ObjectName": "box", "ObjectValues6": [0,0,0,1,1,1],
//                     "ObjectValues3": [0,0,0], "SimulationName": "demo", "ParentName": "",
//                     "StaticObject": 0},
//      "inputs": [{"constant": 1}, {"clock": {}}, {"ramp": {"slope": 2}}, ...]}
//   ]
// }
//
// Parameter values: numbers become double arrays (a list gives a row, a list
// of lists a matrix), strings char arrays, booleans logical; an object gives
// the rest: {"class": "int32", "value": [1]}, {"real": 1, "imag": 2},
// {"sparse": [1, 0, 2]}, {"empty": "double"}, {"shared": "name"}.
// Inputs: {"constant": V}, {"clock": {}}, {"ramp": {"slope", "start", "initial"}},
// {"step": {"time", "before", "after"}}, {"sine": {"amplitude", "frequency",
// "phase", "bias"}}, {"table": {"time": [...], "value": [...]}} or
// {"table": {"csv": "file.csv"}} (two columns, time and value, relative to the
// model file). A block may also give "extraParameters": [values] (supplied
// after the twelve).
#pragma once

#include <string>

#include "host/engine/Model.h"

namespace wenlox::host {

struct ModelFileResult {
    bool ok = false;
    Model model;
    std::string error;  // names the file and the line and column or the JSON path
};

ModelFileResult loadModelFile(const std::string& path);

// The same from text; baseDirectory resolves CSV tables, fileName names the
// text in errors.
ModelFileResult parseModel(const std::string& text, const std::string& fileName,
                           const std::string& baseDirectory);

// The model-file syntax for --help.
const char* modelFileHelp();

}  // namespace wenlox::host
