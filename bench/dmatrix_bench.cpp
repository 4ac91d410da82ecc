// Speed of the table operations that definitions and inference lean on:
// normalising, walking with the coordinate iterator, outcome edits and
// reorderings on large tables.
#include "foundation/dmatrix.h"
#include "foundation/syscoord.h"

#include <benchmark/benchmark.h>

namespace {

// A table of `cells` elements whose runs are `run` long, filled with 1..cells.
VYN_Dmatrix Table(int outer, int middle, int run) {
  const int sizes[] = {outer, middle, run};
  VYN_Dmatrix m;
  m.Setup(sizes, 3);
  // Values cycle 1..97, so every cell is positive and non-zero.
  for (int i = 0; i < m.GetSize(); i++) m.Subscript(i) = 1.0 + i % 97;
  return m;
}

// Each run length is timed on the same total size: the middle dimension is chosen so that outer ×
// middle × run stays at 2^20 cells, e.g. run 8 gives 64 × 2048 × 8 = 1,048,576.
void BM_Normalize(benchmark::State& state) {
  const int run = static_cast<int>(state.range(0));
  VYN_Dmatrix m = Table(64, (1 << 20) / 64 / run, run);
  for (auto _ : state) {
    // Refilling before each pass means every iteration normalises the same data, not the previous
    // pass's output.
    m.FillWith(2.0);
    m.Normalize();
    benchmark::DoNotOptimize(m.Subscript(0));
  }
  state.SetItemsProcessed(state.iterations() * m.GetSize());
}
BENCHMARK(BM_Normalize)->Arg(2)->Arg(8)->Arg(64);

void BM_WalkIterator(benchmark::State& state) {
  VYN_Dmatrix m = Table(64, 4096, 4);
  VYN_sysCoordinates it(m);
  for (auto _ : state) {
    // The walk restarts from the first cell each pass and runs until Next answers non-zero.
    it.GoFirst();
    double sum = 0.0;
    do {
      sum += it.UncheckedValue();
    } while (it.Next() == 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * m.GetSize());
}
BENCHMARK(BM_WalkIterator);

// One column of a CPT per parent configuration: the middle dimension locked.
void BM_WalkLockedColumn(benchmark::State& state) {
  VYN_Dmatrix m = Table(64, 4096, 4);
  VYN_sysCoordinates it(m);
  // With coordinate 1 locked, each walk below stays inside one value of the middle dimension.
  it.LockCoordinate(1);
  for (auto _ : state) {
    double sum = 0.0;
    // Eight columns per pass: 0, 512, …, 3584.
    for (int c = 0; c < 4096; c += 512) {
      // The other coordinates go back to zero before the position is moved, so each column's walk
      // starts at its first cell.
      it.Coordinates().FillWith(0);
      it.Coordinates().Subscript(1) = c;
      it.GoToCurrentPosition();
      do {
        sum += it.UncheckedValue();
      } while (it.Next() == 0);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WalkLockedColumn);

// Inserting and deleting an outcome of the first dimension of a big table.
void BM_OutcomeInsertDelete(benchmark::State& state) {
  VYN_Dmatrix m = Table(static_cast<int>(state.range(0)), 1024, 8);
  for (auto _ : state) {
    // Growing and shrinking the first dimension in one pass returns the table to its starting
    // shape, so every iteration begins from the same size.
    m.IncreaseDimensionSize(0);
    m.ShiftDataUpwards(0, 0, 0.5);
    m.ShiftDataDownwards(0, 0);
    m.DecreaseDimensionSize(0);
    benchmark::DoNotOptimize(m.Subscript(0));
  }
  state.SetItemsProcessed(state.iterations() * m.GetSize());
}
BENCHMARK(BM_OutcomeInsertDelete)->Arg(16)->Arg(128);

void BM_ShiftDataUpwards(benchmark::State& state) {
  VYN_Dmatrix m = Table(128, 1024, 8);
  for (auto _ : state) {
    // The shift is not undone, so later iterations work on data earlier ones moved.
    m.ShiftDataUpwards(static_cast<int>(state.range(0)), 0, 0.25);
    benchmark::DoNotOptimize(m.Subscript(0));
  }
  state.SetItemsProcessed(state.iterations() * m.GetSize());
}
BENCHMARK(BM_ShiftDataUpwards)->Arg(0)->Arg(2);

void BM_ChangeOrderOfDimensions(benchmark::State& state) {
  VYN_Dmatrix m = Table(64, 4096, 4);
  VYN_intArray perm;
  // The permutation is a three-cycle, so every third call restores the starting order.
  perm.Add(2);
  perm.Add(0);
  perm.Add(1);
  for (auto _ : state) {
    m.ChangeOrderOfDimensions(perm);
    benchmark::DoNotOptimize(m.Subscript(0));
  }
  state.SetItemsProcessed(state.iterations() * m.GetSize());
}
BENCHMARK(BM_ChangeOrderOfDimensions);

void BM_RemoveDimensionWeighted(benchmark::State& state) {
  const VYN_Dmatrix m = Table(64, 4096, 4);
  VYN_doubleArray weights;
  weights.SetSize(4096);
  // Uniform weights summing to 1 over the 4096 outcomes of dimension 1; `out` is reused across
  // iterations.
  weights.FillWith(1.0 / 4096);
  VYN_Dmatrix out;
  for (auto _ : state) {
    m.RemoveDimension(1, weights, out);
    benchmark::DoNotOptimize(out.Subscript(0));
  }
  state.SetItemsProcessed(state.iterations() * m.GetSize());
}
BENCHMARK(BM_RemoveDimensionWeighted);

}  // namespace
