// One object's six values and three attribute bytes at one instant.
#ifndef WENLOX_RECORDS_COORDINATEDATA_H
#define WENLOX_RECORDS_COORDINATEDATA_H

#include "SimData.h"

class CoordinateData final : public SimData {
public:
    uint8_t objectIndex;
    uint8_t attributes[3];
    float values[6];

    CoordinateData();
    CoordinateData(const CoordinateData& other);

    unsigned char* serialize() override;

    void decodeFrom(const unsigned char* message);
};

#endif
