// wenlox: streams one 3-D object of a Simulink model to the viewer.
//
// Every instance of the block is one object. The blocks of a simulation number
// themselves through a shared counter parameter, share one TCP connection that
// the first block opens, announce the simulation and their objects at start,
// and send their coordinates at every sample hit.

#define S_FUNCTION_NAME wenlox
#define S_FUNCTION_LEVEL 2

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <new>

#include "simstruc.h"

#include "../net/SimProtocol.h"
#include "../records/Records.h"
#include "Conversions.h"

// The dialog parameters, in the order in which the host supplies them.
enum Parameter {
    SamplePeriod = 0,
    BlockCounter,
    HostAddress,
    Port,
    MeshName,
    ObjectName,
    ObjectValues6,
    ObjectValues3,
    SimulationName,
    BlockIndex,
    ParentName,
    StaticObject,
    ParameterCount
};

static const int kMaxBlocks = 256;
static const int kObjectNameSize = 20;
static const int kInputWidth = 9;
static const int32_t kConnectionBufferSize = 65535;
static const int8_t kStreamSocket = 1;
static const uint8_t kNoParent = 255;
// The smallest sample period whose update rate still fits its one-byte field.
static const double kMinSamplePeriod = 1.0 / 255.0;

// Shared by all blocks of a simulation, for as long as the module is loaded.
// blockCounter points at the host's data of the BlockCounter parameter;
// objectNames holds kMaxBlocks slots, each null or an owned kObjectNameSize buffer.
static double* blockCounter = NULL;
static char** objectNames = NULL;
static SimProtocol* sharedConnection = NULL;

// ---------------------------------------------------------------------------
// Parameter access

static const mxArray* parameter(SimStruct* S, Parameter which) { return ssGetSFcnParam(S, which); }

static double scalarParameter(SimStruct* S, Parameter which) {
    return mxGetScalar(parameter(S, which));
}

static double* parameterData(SimStruct* S, Parameter which) { return mxGetPr(parameter(S, which)); }

// A text parameter, released with mxFree when it goes out of scope. Holds null
// when the parameter is no character array.
class ParameterText {
public:
    ParameterText(SimStruct* S, Parameter which) : text(NULL) {
        const mxArray* value = parameter(S, which);
        if (mxIsChar(value)) text = mxArrayToString(value);
    }
    ~ParameterText() {
        if (text != NULL) mxFree(text);
    }
    bool isText() const { return text != NULL; }
    const char* get() const { return text != NULL ? text : ""; }
    size_t length() const { return strlen(get()); }

private:
    ParameterText(const ParameterText&);
    ParameterText& operator=(const ParameterText&);

    char* text;
};

// The block's index as the records carry it.
static uint8_t recordIndex(SimStruct* S) {
    return conversions::lowByte(parameterData(S, BlockIndex)[0]);
}

// Copies a checked name into a record's field: nothing is written behind the
// terminator, and the field is never overrun.
static void copyName(char* field, size_t fieldSize, const char* text) {
    size_t length = strlen(text);
    if (length >= fieldSize) length = fieldSize - 1;
    memcpy(field, text, length);
    field[length] = '\0';
}

// The host keeps the error status pointer after the callback returns, so an
// exception's text is copied into storage that lives as long as the module.
static void setErrorFromException(SimStruct* S, const char* text) {
    static char message[256];
    snprintf(message, sizeof message, "%s", text != NULL ? text : "");
    ssSetErrorStatus(S, message);
}

// Runs a callback body so that no exception reaches the host, which would take
// MATLAB down with it.
template <typename Body>
static void runGuarded(SimStruct* S, Body body) {
    try {
        body(S);
    } catch (NetworkException* exception) {
        setErrorFromException(S, exception->getMessage());
        delete exception;
    } catch (const std::exception& exception) {
        setErrorFromException(S, exception.what());
    } catch (...) {
        setErrorFromException(S, "Unexpected failure in the wenlox block");
    }
}

// ---------------------------------------------------------------------------
// Configuration and parameter checks

static bool hasDoubleData(const mxArray* value, size_t minimumCount) {
    return mxIsDouble(value) && !mxIsSparse(value) && mxGetNumberOfElements(value) >= minimumCount;
}

static bool isRealDoubleArray(const mxArray* value) {
    return mxIsNumeric(value) && !mxIsLogical(value) && !mxIsEmpty(value) && !mxIsSparse(value) &&
           !mxIsComplex(value) && mxIsDouble(value);
}

struct NameRule {
    Parameter which;
    size_t limit;
    const char* tooLong;
    const char* notText;
};

static const NameRule kNameRules[] = {
    {MeshName, 80, "3D mesh name must be shorter than 80 characters",
     "3D mesh name must be a string"},
    {ObjectName, 20, "3D object name must be shorter than 20 characters",
     "3D object name must be a string"},
    {SimulationName, 40, "Simulation name must be shorter than 40 characters",
     "Simulation name must be a string"},
    {ParentName, 20, "Parent name must be shorter than 20 characters",
     "Parent name must be a string"},
};
static const int kNameRuleCount = sizeof kNameRules / sizeof kNameRules[0];

// The first failing check's message, or null when every check passes.
static const char* firstParameterFault(SimStruct* S) {
    for (int i = 0; i < kNameRuleCount; ++i) {
        ParameterText name(S, kNameRules[i].which);
        if (name.length() >= kNameRules[i].limit) return kNameRules[i].tooLong;
    }
    const mxArray* period = parameter(S, SamplePeriod);
    if (!isRealDoubleArray(period)) return "Sample period must be a double scalar";
    if (mxGetScalar(period) < kMinSamplePeriod)
        return "Sample period must be larger than 1/255 second";

    // What the later callbacks need beyond those checks.
    for (int i = 0; i < kNameRuleCount; ++i) {
        if (!ParameterText(S, kNameRules[i].which).isText()) return kNameRules[i].notText;
    }
    if (!hasDoubleData(parameter(S, ObjectValues6), 6))
        return "Object values 6 must be a double vector of at least 6 elements";
    if (!hasDoubleData(parameter(S, ObjectValues3), 3))
        return "Object values 3 must be a double vector of at least 3 elements";
    if (!hasDoubleData(parameter(S, BlockCounter), 1))
        return "Block counter must be a double array of at least 1 element";
    if (!hasDoubleData(parameter(S, BlockIndex), 1))
        return "Block index must be a double array of at least 1 element";
    return NULL;
}

#define MDL_CHECK_PARAMETERS
#if defined(MDL_CHECK_PARAMETERS)
static void mdlCheckParameters(SimStruct* S) {
    const char* fault = firstParameterFault(S);
    if (fault != NULL) ssSetErrorStatus(S, fault);
}
#endif

static void mdlInitializeSizes(SimStruct* S) {
    ssSetNumSFcnParams(S, ParameterCount);
    if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
    mdlCheckParameters(S);
    if (ssGetErrorStatus(S) != NULL) return;

    ssSetSFcnParamTunable(S, SamplePeriod, SS_PRM_NOT_TUNABLE);
    ssSetNumContStates(S, 0);
    ssSetNumDiscStates(S, 0);

    if (!ssSetNumInputPorts(S, 1)) return;
    ssSetInputPortWidth(S, 0, DYNAMICALLY_SIZED);
    ssSetInputPortDirectFeedThrough(S, 0, 1);

    if (!ssSetNumOutputPorts(S, 1)) return;
    ssSetOutputPortWidth(S, 0, 1);

    ssSetNumSampleTimes(S, 1);
    ssSetNumRWork(S, 0);
    ssSetNumIWork(S, 0);
    ssSetNumPWork(S, 1);
    ssSetNumModes(S, 0);
    ssSetNumNonsampledZCs(S, 0);
    ssSetOptions(S, 0);
}

// ---------------------------------------------------------------------------
// Registry and sample times

static void releaseObjectNames() {
    if (objectNames == NULL) return;
    for (int i = 0; i < kMaxBlocks; ++i) free(objectNames[i]);
    free(objectNames);
    objectNames = NULL;
}

// Files the block's name under its index; false when memory runs out.
static bool fileObjectName(SimStruct* S, int index) {
    if (index == 0) {
        // A table still standing belongs to a run that never reached its last
        // terminate; the new run starts afresh.
        releaseObjectNames();
        objectNames = static_cast<char**>(calloc(kMaxBlocks, sizeof(char*)));
        if (objectNames == NULL) return false;
    }
    if (objectNames == NULL || index < 0 || index >= kMaxBlocks) return true;
    ParameterText name(S, ObjectName);
    char* slot = static_cast<char*>(calloc(kObjectNameSize, 1));
    if (slot == NULL) return false;
    copyName(slot, kObjectNameSize, name.get());
    free(objectNames[index]);
    objectNames[index] = slot;
    return true;
}

static void mdlInitializeSampleTimes(SimStruct* S) {
    double period = scalarParameter(S, SamplePeriod);
    if (scalarParameter(S, StaticObject) == 1.0) period = ssGetTFinal(S) + 1.0;
    ssSetSampleTime(S, 0, period);
    ssSetOffsetTime(S, 0, 0.0);
    ssSetModelReferenceSampleTimeDefaultInheritance(S);

    double* counter = parameterData(S, BlockCounter);
    blockCounter = counter;
    if (*counter >= kMaxBlocks) {
        ssSetErrorStatus(S, "Number of blocks must not exceed 256");
        return;
    }
    int index = conversions::truncateToInt32(*counter);
    parameterData(S, BlockIndex)[0] = index;
    *counter += 1.0;
    if (!fileObjectName(S, index))
        ssSetErrorStatus(S, "Could not allocate memory for object names");
}

// ---------------------------------------------------------------------------
// Simulation start

static void sendRecord(SimData* record) {
    if (sharedConnection != NULL) sharedConnection->sendData(record);
}

// Closes and releases a finished simulation's connection object.
static void releaseConnection() {
    if (sharedConnection == NULL) return;
    sharedConnection->closeConnection();
    delete sharedConnection;
    sharedConnection = NULL;
}

static void checkInputWidth(SimStruct* S) {
    int width = ssGetInputPortWidth(S, 0);
    if (width == kInputWidth) return;
    mexPrintf("Incorrect number of inputs.\n");
    mexPrintf("Current number of inputs: %d\n", width);
    mexPrintf("Correct number of inputs: 9\n");
    ssSetErrorStatus(S, "Incorrect number of inputs. Correct number of input is 9");
}

// Opens the shared connection; false when the viewer cannot be reached.
static bool connectToViewer(SimStruct* S) {
    // The new object is built before the old one goes, so that a failed
    // construction leaves the shared connection as it was.
    SimProtocol* connection = new SimProtocol(kConnectionBufferSize);
    releaseConnection();
    sharedConnection = connection;

    // Only the first block reads its address, so only there is one that is
    // no text an error.
    ParameterText host(S, HostAddress);
    if (!host.isText()) {
        ssSetErrorStatus(S, "Host address must be a string");
        return false;
    }
    int32_t port = conversions::truncateToInt32(scalarParameter(S, Port));
    mexPrintf("Connecting to %s:%d...", host.get(), port);
    if (!sharedConnection->connectToServer(kStreamSocket, host.get(), port)) {
        mexPrintf(" failed\n");
        mexPrintf(
            "Warning: Connection to visualization computer failed.\n"
            "Check if the IP address is correct, and whether the visualization\n"
            "computer has Orrelin running, and is waiting for data.\n");
        return false;
    }
    mexPrintf(" succeeded\n");
    return true;
}

static void announceSimulation(SimStruct* S) {
    SimInitializationData* record = new SimInitializationData();
    record->time = 0;
    record->objectCount = conversions::lowByte(blockCounter != NULL ? *blockCounter : 0.0);
    ParameterText name(S, SimulationName);
    copyName(record->simulationName, sizeof record->simulationName, name.get());
    record->duration = conversions::durationMilliseconds(ssGetTFinal(S));
    sendRecord(record);
    delete record;
}

static uint8_t objectUpdateRate(SimStruct* S) {
    if (scalarParameter(S, StaticObject) == 1.0)
        return conversions::updateRate(ssGetTFinal(S) + 1.0);
    return conversions::updateRate(scalarParameter(S, SamplePeriod));
}

// The lowest registered index whose object bears the parent name.
static uint8_t parentIndex(SimStruct* S) {
    if (objectNames == NULL) return kNoParent;
    ParameterText parentName(S, ParentName);
    double registered = parameterData(S, BlockCounter)[0];
    for (int i = 0; i < kMaxBlocks && i < registered; ++i) {
        if (objectNames[i] != NULL && strcmp(parentName.get(), objectNames[i]) == 0)
            return static_cast<uint8_t>(i);
    }
    return kNoParent;
}

static void announceObject(SimStruct* S) {
    ObjectInitializationData* record = new ObjectInitializationData();
    record->time = 0;
    record->objectIndex = recordIndex(S);
    record->parentIndex = parentIndex(S);
    ParameterText meshName(S, MeshName);
    copyName(record->meshName, sizeof record->meshName, meshName.get());
    ParameterText objectName(S, ObjectName);
    copyName(record->objectName, sizeof record->objectName, objectName.get());
    const double* values3 = parameterData(S, ObjectValues3);
    for (int i = 0; i < 3; ++i) record->geometry[i] = conversions::nearestFloat(values3[i]);
    const double* values6 = parameterData(S, ObjectValues6);
    for (int i = 0; i < 6; ++i) record->geometry[3 + i] = conversions::nearestFloat(values6[i]);
    record->updateRate = objectUpdateRate(S);
    sendRecord(record);
    delete record;
}

static void startBlock(SimStruct* S) {
    checkInputWidth(S);
    if (recordIndex(S) == 0) {
        if (!connectToViewer(S)) return;
        announceSimulation(S);
    }
    announceObject(S);
}

#define MDL_START
#if defined(MDL_START)
static void mdlStart(SimStruct* S) { runGuarded(S, startBlock); }
#endif

// ---------------------------------------------------------------------------
// Per-step coordinates and termination

static void sendCoordinates(SimStruct* S) {
    double t = ssGetT(S);
    ssGetOutputPortRealSignal(S, 0)[0] = t;
    InputRealPtrsType inputs = ssGetInputPortRealSignalPtrs(S, 0);
    // A port narrower than nine elements (which the start check rejects) reads as zeros.
    int width = ssGetInputPortWidth(S, 0);
    double input[kInputWidth] = {0};
    for (int i = 0; i < kInputWidth && i < width; ++i) input[i] = *inputs[i];

    CoordinateData* record = new CoordinateData();
    record->time = conversions::timeMilliseconds(t);
    for (int i = 0; i < 6; ++i) record->values[i] = conversions::nearestFloat(input[i]);
    for (int i = 0; i < 3; ++i) record->attributes[i] = conversions::lowByte(input[6 + i]);
    record->objectIndex = recordIndex(S);
    sendRecord(record);
    delete record;
}

static void mdlOutputs(SimStruct* S, int_T tid) {
    (void)tid;
    runGuarded(S, sendCoordinates);
}

// The block that registered last releases what the simulation shared; blocks
// terminated after it find nothing left to use.
static void terminateBlock(SimStruct* S) {
    int index = conversions::truncateToInt32(parameterData(S, BlockIndex)[0]);
    if (objectNames != NULL && index >= 0 && index < kMaxBlocks) {
        free(objectNames[index]);
        objectNames[index] = NULL;
    }
    bool lastRegistered = parameterData(S, BlockCounter)[0] - 1.0 == index;
    if (lastRegistered) releaseObjectNames();

    if (sharedConnection != NULL) sharedConnection->closeConnection();
    if (lastRegistered) releaseConnection();
}

static void mdlTerminate(SimStruct* S) { terminateBlock(S); }

#ifdef MATLAB_MEX_FILE
#include "simulink.c"
#else
#include "cg_sfun.h"
#endif
