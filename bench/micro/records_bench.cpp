// What one record costs to encode and to decode, per class, and what the block
// does around each coordinate record besides the send.
#include <benchmark/benchmark.h>

#include <vector>

#include "records/Records.h"
#include "tests/support/RecordBuilders.h"

namespace {

template <class Record>
Record exampleOf();
template <>
SimInitializationData exampleOf<SimInitializationData>() {
    return wenlox::test::simulationRecord("bench simulation", 3);
}
template <>
ObjectInitializationData exampleOf<ObjectInitializationData>() {
    return wenlox::test::objectRecord(1, "airframe", 255, "meshes/airframe.obj",
                                      {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4});
}
template <>
CoordinateData exampleOf<CoordinateData>() {
    return wenlox::test::coordinateRecord(1234, 2, {0, 1.25f, 2.5f, 3.75f, 5, 6.25f});
}

template <class Record>
int messageLength();
template <>
int messageLength<SimInitializationData>() {
    return wire::sim_initialization::kLength;
}
template <>
int messageLength<ObjectInitializationData>() {
    return wire::object_initialization::kLength;
}
template <>
int messageLength<CoordinateData>() {
    return wire::coordinate::kLength;
}

template <class Record>
void BM_Encode(benchmark::State& state) {
    Record record = exampleOf<Record>();
    for (auto _ : state) {
        // The block writes new values before every encoding.
        benchmark::DoNotOptimize(record.time);
        unsigned char* message = record.serialize();
        benchmark::DoNotOptimize(message);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * messageLength<Record>());
}

template <class Record>
void BM_Decode(benchmark::State& state) {
    Record record = exampleOf<Record>();
    const int length = messageLength<Record>();
    std::vector<unsigned char> message(record.serialize(), record.serialize() + length);
    RecordStorage storage;
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.data());
        SimData* decoded = SimData::deserialize(message.data(), &storage);
        benchmark::DoNotOptimize(decoded);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * length);
}

// One sample hit's work in the block without the send: a heap record filled
// from the nine double inputs, encoded, then deleted.
void BM_CoordinateHitWithoutSend(benchmark::State& state) {
    double inputs[9] = {1.5, -2.25, 3.0, 0.1, 0.2, 0.3, 7.0, 8.9, 256.0};
    double time = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inputs);
        CoordinateData* record = new CoordinateData();
        record->time = static_cast<int32_t>(time * 1000.0);
        record->objectIndex = 2;
        for (int i = 0; i < 6; ++i) record->values[i] = static_cast<float>(inputs[i]);
        for (int i = 0; i < 3; ++i)
            record->attributes[i] = static_cast<uint8_t>(static_cast<int32_t>(inputs[6 + i]));
        unsigned char* message = record->serialize();
        benchmark::DoNotOptimize(message);
        delete record;
        time += 0.001;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Encode, SimInitializationData);
BENCHMARK_TEMPLATE(BM_Encode, ObjectInitializationData);
BENCHMARK_TEMPLATE(BM_Encode, CoordinateData);
BENCHMARK_TEMPLATE(BM_Decode, SimInitializationData);
BENCHMARK_TEMPLATE(BM_Decode, ObjectInitializationData);
BENCHMARK_TEMPLATE(BM_Decode, CoordinateData);
BENCHMARK(BM_CoordinateHitWithoutSend);
