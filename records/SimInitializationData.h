// Announces the simulation: name, stop time and number of objects.
#ifndef WENLOX_RECORDS_SIMINITIALIZATIONDATA_H
#define WENLOX_RECORDS_SIMINITIALIZATIONDATA_H

#include "SimData.h"

class SimInitializationData final : public SimData {
public:
    char simulationName[40];
    int32_t duration;  // milliseconds
    uint8_t objectCount;

    SimInitializationData();
    SimInitializationData(const SimInitializationData& other);

    unsigned char* serialize() override;

    // Fills the record from a complete message of this class.
    void decodeFrom(const unsigned char* message);
};

#endif
