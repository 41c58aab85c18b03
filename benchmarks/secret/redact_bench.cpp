// Redaction throughput on error-text-like prose, clean and with secrets sprinkled in.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "secret/secret.hpp"

namespace {

// Measures how many bytes a second secret::redact and secret::looks_secret get through. One
// passage is repeated to fill exactly 1 MiB, and for one of the runs secrets are written over it
// at even distances. The texts are built before the timed loops, so only the scanning counts.
constexpr std::size_t MIB = 1 << 20;
constexpr std::size_t SECRET_EVERY = 4 << 10;

constexpr std::string_view PROSE =
    "The person wants a small app for their allotment group: who has which plot, when the "
    "water is on, and a board for swapping seedlings. It should feel calm and a bit "
    "old-fashioned, run on phones first, and be done when twelve members use it weekly. "
    "curl: (28) Operation timed out after 120000 milliseconds with 0 bytes received; "
    "path /Users/jane/Library/Application Support/Orrin Preview/preview-settings.json, "
    "id 9f86d081884c7d659a2feaa0c55ad015, digest da39a3ee5e6b4b0d3255bfef95601890afd80709. "
    "Zoë's café — naïve façade, 東京, Ζωή.\n";

constexpr std::string_view SECRET = " sk-proj-abcdefghijklmnopqrstuv ";

std::string prose(std::size_t size) {
  std::string out;
  // The loop below overshoots by less than one passage, so this room is enough to append without
  // reallocating.
  out.reserve(size + PROSE.size());
  while (out.size() < size) out += PROSE;
  out.resize(size);
  return out;
}

std::string with_secrets(std::size_t size) {
  std::string out = prose(size);
  // Starts at 2048 and steps by 4096, which puts 256 secrets into 1 MiB. Each one overwrites as
  // many bytes as it has, so the size stays the same as in the clean run.
  for (std::size_t at = SECRET_EVERY / 2; at + SECRET.size() < size; at += SECRET_EVERY) {
    out.replace(at, SECRET.size(), SECRET);
  }
  return out;
}

void BM_RedactClean(benchmark::State& state) {
  const auto text = prose(MIB);
  for (auto _ : state) benchmark::DoNotOptimize(secret::redact(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RedactSecretEvery4KiB(benchmark::State& state) {
  const auto text = with_secrets(MIB);
  if (!secret::looks_secret(text)) state.SkipWithError("the fixture holds no secret");
  for (auto _ : state) benchmark::DoNotOptimize(secret::redact(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LooksSecretClean(benchmark::State& state) {
  const auto text = prose(MIB);
  for (auto _ : state) benchmark::DoNotOptimize(secret::looks_secret(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_RedactClean);
BENCHMARK(BM_RedactSecretEvery4KiB);
BENCHMARK(BM_LooksSecretClean);

BENCHMARK_MAIN();
