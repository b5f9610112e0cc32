// All record classes, and storage that can hold any one of them.
#ifndef WENLOX_RECORDS_RECORDS_H
#define WENLOX_RECORDS_RECORDS_H

#include <type_traits>

#include "CoordinateData.h"
#include "ObjectInitializationData.h"
#include "SimInitializationData.h"
#include "WireFormat.h"

// Raw storage for one decoded record of any class (see SimData::deserialize).
typedef std::aligned_union<0, SimInitializationData, ObjectInitializationData, CoordinateData>::type
    RecordStorage;

#endif
