// The time of one PIN check at the stored work factor (the login pays it once per attempt).
#include "core/security/pin_hash.h"
#include "bench_sandbox.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

static void BM_PinCheck(benchmark::State &state)
{
    // The hash is made once, outside the timed loop, so each iteration times only verify against
    // the stored string.
    const QString stored = PinHash::hash(QStringLiteral("246810"));
    for (auto _ : state)
        benchmark::DoNotOptimize(PinHash::verify(QStringLiteral("246810"), stored));
    // The label carries the work factor, so each reading is tied to the iteration count it was
    // measured at.
    state.SetLabel(QStringLiteral("%1 iterations").arg(PinHash::kIterations).toStdString());
}
// Ten fixed iterations keep the run short, since every check pays the full work factor.
BENCHMARK(BM_PinCheck)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_PinSet(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PinHash::hash(QStringLiteral("246810")));
}
BENCHMARK(BM_PinSet)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    {
        const QString stored = PinHash::hash(QStringLiteral("1234"));
        QElapsedTimer t;
        t.start();
        // A single check is timed alone before the library runs; the printed match result shows
        // whether hash and verify agree.
        const bool ok = PinHash::verify(QStringLiteral("1234"), stored);
        std::printf("one PIN check (%s, %d iterations): %lld ms, %s\n", qPrintable(PinHash::kFunction),
                    PinHash::kIterations, static_cast<long long>(t.elapsed()), ok ? "match" : "NO MATCH");
    }
    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    return 0;
}
