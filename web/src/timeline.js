// The timeline's ticks: round times spread over a span, about `wanted` of them.
const STEPS = [1, 2, 5];

export function tickStep(spanMs, wanted = 6) {
  if (!(spanMs > 0)) return 1000;
  const rough = spanMs / wanted;
  const power = 10 ** Math.floor(Math.log10(rough));
  for (const step of STEPS) if (step * power >= rough) return step * power;
  return 10 * power;
}

// [{time, label}] for the round times within [startMs, endMs].
export function ticks(startMs, endMs, wanted = 6) {
  if (!(endMs >= startMs)) return [];
  const step = tickStep(endMs - startMs, wanted);
  const digits = step >= 1000 ? 0 : step >= 100 ? 1 : step >= 10 ? 2 : 3;
  const all = [];
  for (let time = Math.ceil(startMs / step) * step; time <= endMs; time += step)
    all.push({ time, label: `${(time / 1000).toFixed(digits)} s` });
  return all;
}
