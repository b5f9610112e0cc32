// The abstract base of the three records exchanged with the viewer.
#ifndef WENLOX_RECORDS_SIMDATA_H
#define WENLOX_RECORDS_SIMDATA_H

#include <stdint.h>

// Where a record's in-memory image is exactly as long as its message (32-bit
// pointers, natural alignment of at most 4), a received message is decoded in
// place, over its own bytes. Elsewhere the image is longer and the decoder
// builds the record in storage that the caller provides.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define WENLOX_RECORDS_DECODE_IN_PLACE 1
#else
#define WENLOX_RECORDS_DECODE_IN_PLACE 0
#endif

enum RecordType { kSimInitializationType = 1, kObjectInitializationType = 2, kCoordinateType = 3 };

class SimData {
public:
    int32_t time;  // milliseconds
    int32_t type;  // RecordType code; one byte on the wire

    // Encodes the record into its class's one static message buffer and returns
    // the buffer. The next serialize of a record of the same class overwrites it.
    virtual unsigned char* serialize() = 0;

    int32_t getType() const { return type; }

    // Float-BE: the single-precision pattern, most significant byte first.
    static void writeFloat(float value, unsigned char* destination);
    static void readFloat(float* destination, const unsigned char* source);

    // Decodes the complete message at `message` into a record of its class,
    // constructed in `storage` (suitably aligned, at least sizeof(RecordStorage)
    // bytes; it may be the message itself where the image fits). Returns that
    // record, or null when byte 0 is no record type, in which case nothing is
    // allocated, read beyond byte 0 or changed. Throws NetworkException* when
    // the temporary record cannot be allocated; the message is then unchanged.
    static SimData* deserialize(const unsigned char* message, void* storage);

#if WENLOX_RECORDS_DECODE_IN_PLACE
    // Decodes the message in place: afterwards its bytes hold the record.
    static void deserialize(unsigned char* message);
#endif

protected:
    explicit SimData(int32_t typeCode) : time(0), type(typeCode) {}
    SimData(const SimData& other, int32_t typeCode) : time(other.time), type(typeCode) {}
    // Records are deleted through a pointer to their own class only.
    ~SimData() {}

private:
    SimData& operator=(const SimData&);
};

#endif
