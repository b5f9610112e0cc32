// Announces one 3-D object: its index, parent, mesh, name, geometry and rate.
#ifndef WENLOX_RECORDS_OBJECTINITIALIZATIONDATA_H
#define WENLOX_RECORDS_OBJECTINITIALIZATIONDATA_H

#include "SimData.h"

class ObjectInitializationData final : public SimData {
public:
    uint8_t objectIndex;
    uint8_t parentIndex;  // 255: no parent
    char meshName[80];
    char objectName[20];
    float geometry[9];
    uint8_t updateRate;  // samples per second

    ObjectInitializationData();
    ObjectInitializationData(const ObjectInitializationData& other);

    unsigned char* serialize() override;

    void decodeFrom(const unsigned char* message);
};

#endif
