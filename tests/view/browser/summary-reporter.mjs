// A node test reporter that writes the run's totals where ./run's summary
// looks for suite results (GTEST_OUTPUT="xml:DIR/"), as WENLOX_SUITE.xml.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

export default async function* summaryReporter(source) {
  let passed = 0;
  let failed = 0;
  for await (const event of source) {
    if (event.type !== 'test:pass' && event.type !== 'test:fail') continue;
    if (event.data.details?.type === 'suite') continue;
    if (event.type === 'test:pass') passed++;
    else failed++;
  }
  const target = /^xml:(.*)$/.exec(process.env.GTEST_OUTPUT ?? '');
  if (target) {
    const suite = process.env.WENLOX_SUITE ?? 'view_browser_test';
    const file = target[1].endsWith('/') ? join(target[1], `${suite}.xml`) : target[1];
    writeFileSync(
      file,
      `<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="${passed + failed}" failures="${failed}" disabled="0" errors="0" name="${process.env.WENLOX_SUITE ?? 'view_browser_test'}">\n</testsuites>\n`,
    );
  }
  yield `${passed} passed, ${failed} failed\n`;
}
